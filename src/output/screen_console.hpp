#pragma once
// The console on a screen: every text and line end goes through the screen model, which
// tells the display what to show.

#include <chrono>
#include <functional>

#include "output/console.hpp"
#include "output/screen.hpp"

namespace squash::output {

// How long a line that ends soon after the display was last sent to is held, so that
// lines that come close together are drawn in one go: about a frame of a screen.
inline constexpr std::chrono::milliseconds LINE_BATCH_TIME{16};

class ScreenConsole final : public Console {
 public:
  // What tells the time, for the batches of lines.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A console on a screen of `size` with the cursor at `start`, shown by `display`;
  // `discard_keys` throws away the keys typed ahead; `clock` tells the time. `display`
  // must outlive the console.
  ScreenConsole(ScreenSize size, ScreenPosition start, ScreenObserver& display,
                std::function<void()> discard_keys = {},
                Clock clock = std::chrono::steady_clock::now);

  // A text, or a fit, is held until the line ends, so that a line goes to the display
  // in one flush; a line end and the end of a failure message show it. Where the display
  // may hold lines, a line that ends less than LINE_BATCH_TIME after the display was
  // last sent to is held too, until a tick after that time, a show_before_wait, the
  // failure message's end, or whatever the display does first (a stop, a question to
  // the terminal, the hand-back at the end).
  void put_text(std::string_view text) override;
  void end_line() override;
  void fit(std::string_view text) override;
  // The message stays as it is: no line end follows it.
  void end_failure_message() override { flush(); }
  void discard_typeahead() override;
  // Only a break leaves a line not yet ended held: it is shown without waiting for the
  // display. An ended line held for its batch is the display's to show at the end.
  void show_held_text() override;
  void tick() override;
  void show_before_wait() override;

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
  Clock clock_;
  bool held_ = false;       // an operation of a line not yet ended since the last flush
  bool line_held_ = false;  // an ended line held for its batch since the last flush
  std::chrono::steady_clock::time_point last_sent_{};  // the last flush
};

}  // namespace squash::output
