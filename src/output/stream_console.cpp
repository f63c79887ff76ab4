/*
 * Gathers the texts of a line in a fixed room and sends them to standard error together when the
 * line ends. A text is held whole or not at all, so one too long for the room left pushes out what
 * is held and follows it directly.
 */
#include "output/stream_console.hpp"

#include <algorithm>

#include "platform/standard_streams.hpp"

namespace squash::output {

void StreamConsole::put_text(std::string_view text) {
  if (hold(text)) {
    return;
  }
  // Longer than a line's room: what is held goes first, then the text as it is.
  show_held_text();
  write(text);
}

void StreamConsole::end_line() {
  write_line("\n");
}

void StreamConsole::end_failure_message() {
  write_line("\n");
}

void StreamConsole::show_held_text() {
  write_line({});
}

bool StreamConsole::hold(std::string_view bytes) {
  if (held_ + bytes.size() > line_.size()) {
    return false;
  }
  std::copy(bytes.begin(), bytes.end(), line_.begin() + static_cast<std::ptrdiff_t>(held_));
  held_ += bytes.size();
  return true;
}

void StreamConsole::write_line(std::string_view bytes) {
  const bool held_too = hold(bytes);
  const std::size_t held = held_;
  // Emptied before the write, which may throw at a break: a later show_held_text() must not show
  // these bytes again.
  held_ = 0;
  if (held != 0) {
    write(std::string_view(line_.data(), held));
  }
  if (!held_too) {
    write(bytes);
  }
}

void StreamConsole::write(std::string_view bytes) {
  const auto gave_up =
      platform::write_to_standard_error(bytes, [this] { return breaks_.pending(); });
  if (gave_up == platform::StreamWrite::gave_up) {
    core::break_point(breaks_);
  }
}

}  // namespace squash::output
