#include "output/screen_console.hpp"

#include <utility>

namespace squash::output {

ScreenConsole::ScreenConsole(ScreenSize size, ScreenPosition start, ScreenObserver& display,
                             std::function<void()> discard_keys)
    : display_(display), screen_(size, start, display), discard_keys_(std::move(discard_keys)) {}

void ScreenConsole::put_text(std::string_view text) {
  screen_.put_text(text);
  display_.flush();
}

void ScreenConsole::end_line() {
  screen_.end_line();
  display_.flush();
}

void ScreenConsole::fit(std::size_t length) {
  screen_.fit(length);
  display_.flush();
}

void ScreenConsole::discard_typeahead() {
  if (discard_keys_) {
    discard_keys_();
  }
}

}  // namespace squash::output
