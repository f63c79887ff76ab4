#include "output/stream_console.hpp"

#include "platform/standard_streams.hpp"

namespace squash::output {

void StreamConsole::put_text(std::string_view text) {
  write(text);
}

void StreamConsole::end_line() {
  write("\n");
}

void StreamConsole::end_failure_message() {
  write("\n");
}

void StreamConsole::write(std::string_view bytes) {
  const auto gave_up =
      platform::write_to_standard_error(bytes, [this] { return breaks_.pending(); });
  if (gave_up == platform::StreamWrite::gave_up) {
    core::break_point(breaks_);
  }
}

}  // namespace squash::output
