#include "output/screen_console.hpp"

#include <utility>

namespace squash::output {

ScreenConsole::ScreenConsole(ScreenSize size, ScreenPosition start, ScreenObserver& display,
                             std::function<void()> discard_keys)
    : display_(display), screen_(size, start, display), discard_keys_(std::move(discard_keys)) {}

void ScreenConsole::put_text(std::string_view text) {
  follow_display();
  screen_.put_text(text);
  hold();
}

void ScreenConsole::end_line() {
  follow_display();
  screen_.end_line();
  flush();
}

void ScreenConsole::fit(std::string_view text) {
  follow_display();
  screen_.fit(text);
  hold();
}

void ScreenConsole::follow_display() {
  if (const auto moved = display_.before_drawing()) {
    screen_.move_to(*moved);
  }
}

void ScreenConsole::flush() {
  held_ = false;
  display_.flush(screen_.cursor(), screen_.wrap_pending());
}

void ScreenConsole::hold() {
  held_ = true;
  display_.hold(screen_.cursor(), screen_.wrap_pending());
}

void ScreenConsole::show_held_text() {
  if (held_) {
    held_ = false;
    display_.show_held(screen_.cursor(), screen_.wrap_pending());
  }
}

void ScreenConsole::discard_typeahead() {
  if (discard_keys_) {
    discard_keys_();
  }
}

}  // namespace squash::output
