#pragma once
// The console of a quiet run (-q): no progress line at all, and a failure message on
// standard error as the plain stream shows it, without the empty line that would end a
// progress line. The break points stay where the progress lines would be.

#include "output/console.hpp"
#include "output/stream_console.hpp"

namespace squash::output {

class QuietConsole final : public Console {
 public:
  // `breaks` must outlive the console.
  explicit QuietConsole(core::BreakRequest& breaks) : failures_(breaks) {}
  void put_text(std::string_view text) override;
  void end_line() override;
  void fit(std::string_view) override {}
  void begin_failure_message() override;
  void end_failure_message() override;
  void discard_typeahead() override {}
  void show_held_text() override { failures_.show_held_text(); }

 private:
  StreamConsole failures_;  // where the failure message goes
  bool failing_ = false;    // the failure message has begun
  bool line_open_ = false;  // a text of the message stands on the current line
};

}  // namespace squash::output
