#pragma once
// A console for tests that keeps what was shown as one string: texts as they are, each
// line end as "\n", the end of a failure message as "|".

#include <string>

#include "output/console.hpp"

namespace squash::testkit {

using output::Console;

class RecordingConsole final : public Console {
 public:
  void put_text(std::string_view text) override { shown += text; }
  void end_line() override { shown += '\n'; }
  void fit(std::string_view) override {}
  void end_failure_message() override { shown += '|'; }
  void discard_typeahead() override { ++typeahead_discards; }
  void show_held_text() override { ++held_text_shown; }

  std::string shown;
  int typeahead_discards = 0;
  int held_text_shown = 0;  // the run's end asked the console to show what it held
};

}  // namespace squash::testkit
