#pragma once
// The console on a screen: every text and line end goes through the screen model, which
// tells the display what to show.

#include <functional>

#include "output/console.hpp"
#include "output/screen.hpp"

namespace squash::output {

class ScreenConsole final : public Console {
 public:
  // A console on a screen of `size` with the cursor at `start`, shown by `display`;
  // `discard_keys` throws away the keys typed ahead. `display` must outlive the console.
  ScreenConsole(ScreenSize size, ScreenPosition start, ScreenObserver& display,
                std::function<void()> discard_keys = {});

  // A text, or a fit, is held until the line ends, so that a line goes to the display
  // in one flush; a line end and the end of a failure message show it.
  void put_text(std::string_view text) override;
  void end_line() override;
  void fit(std::string_view text) override;
  // The message stays as it is: no line end follows it.
  void end_failure_message() override { flush(); }
  void discard_typeahead() override;
  // Only a break leaves a line held: it is shown without waiting for the display.
  void show_held_text() override;

  const Screen& screen() const { return screen_; }

 private:
  // Takes the display's word for where the cursor stands, when it has one.
  void follow_display();
  // Tells the display that an operation is over, and that it must be visible now.
  void flush();
  // Tells the display that an operation is over, and that it may wait for the next flush.
  void hold();

  ScreenObserver& display_;
  Screen screen_;
  std::function<void()> discard_keys_;
  bool held_ = false;  // an operation since the last flush
};

}  // namespace squash::output
