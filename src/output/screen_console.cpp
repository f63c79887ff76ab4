/*
 * Runs each drawing operation in three steps: take the display's word on the cursor, change the
 * screen model, then tell the display to hold or flush. Texts wait for their line end, and an
 * ended line may wait for its batch, timed from last_sent_.
 */
#include "output/screen_console.hpp"

#include <utility>

namespace squash::output {

ScreenConsole::ScreenConsole(ScreenSize size, ScreenPosition start, ScreenObserver& display,
                             std::function<void()> discard_keys, Clock clock)
    : display_(display),
      screen_(size, start, display),
      discard_keys_(std::move(discard_keys)),
      clock_(std::move(clock)) {}

void ScreenConsole::put_text(std::string_view text) {
  follow_display();
  screen_.put_text(text);
  hold();
}

void ScreenConsole::end_line() {
  follow_display();
  screen_.end_line();
  // Holding leaves last_sent_ alone: after a send at 0 ms, lines ending at 5 and 10 ms are held
  // and one at 16 ms is flushed with them.
  if (display_.may_hold_lines() && clock_() - last_sent_ < LINE_BATCH_TIME) {
    held_ = false;
    line_held_ = true;
    display_.hold(screen_.cursor(), screen_.wrap_pending());
    return;
  }
  flush();
}

void ScreenConsole::tick() {
  // Once a new line has begun, held_ keeps the tick from sending it half drawn.
  if (line_held_ && !held_ && clock_() - last_sent_ >= LINE_BATCH_TIME) {
    line_held_ = false;
    display_.send_held(screen_.cursor(), screen_.wrap_pending());
    last_sent_ = clock_();
  }
}

void ScreenConsole::show_before_wait() {
  if (line_held_ && !held_) {
    flush();
  }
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
  line_held_ = false;
  display_.flush(screen_.cursor(), screen_.wrap_pending());
  last_sent_ = clock_();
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
  // The function is empty by default, and calling an empty std::function throws.
  if (discard_keys_) {
    discard_keys_();
  }
}

}  // namespace squash::output
