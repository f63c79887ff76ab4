#pragma once
// The console where there is no terminal: a plain stream of lines on standard error.

#include "output/console.hpp"

namespace squash::output {

// Each text goes out as it is written and each line end as "\n"; there is no width, so
// no wrapping and no fit rule. The failure message gets a closing "\n" so that logs
// stay line by line. A write waits while standard error takes nothing; a break that
// comes meanwhile ends the run there (throws core::RunBreak).
class StreamConsole final : public Console {
 public:
  // `breaks` must outlive the console.
  explicit StreamConsole(core::BreakRequest& breaks) : breaks_(breaks) {}
  void put_text(std::string_view text) override;
  void end_line() override;
  void fit(std::size_t) override {}
  void end_failure_message() override;
  void discard_typeahead() override {}

 private:
  void write(std::string_view bytes);

  core::BreakRequest& breaks_;
};

}  // namespace squash::output
