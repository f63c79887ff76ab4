#include "output/stream_console.hpp"

#include "platform/standard_streams.hpp"

namespace squash::output {

void StreamConsole::put_text(std::string_view text) {
  platform::write_to_standard_error(text);
}

void StreamConsole::end_line() {
  platform::write_to_standard_error("\n");
}

void StreamConsole::end_failure_message() {
  platform::write_to_standard_error("\n");
}

}  // namespace squash::output
