#include "output/quiet_console.hpp"

namespace squash::output {

void QuietConsole::put_text(std::string_view text) {
  if (failing_ && !text.empty()) {
    failures_.put_text(text);
    line_open_ = true;
  }
}

void QuietConsole::end_line() {
  // No progress line stands before the message: its first line end has nothing to end.
  if (failing_ && line_open_) {
    failures_.end_line();
    line_open_ = false;
  }
}

void QuietConsole::begin_failure_message() {
  failing_ = true;
}

void QuietConsole::end_failure_message() {
  if (failing_) {
    failures_.end_failure_message();
  }
}

}  // namespace squash::output
