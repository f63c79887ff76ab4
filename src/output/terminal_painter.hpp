#pragma once
// Shows the screen model on a terminal, by the terminal's drawing operations: every cell
// painted at its place with explicit cursor positioning, a scroll for every scroll of the
// model, and GLYPH_UNPRINTABLE for every character the terminal would otherwise obey or
// cannot show.

#include <optional>
#include <string>

#include "core/break_request.hpp"
#include "output/screen.hpp"
#include "platform/terminal.hpp"

namespace squash::output {

// The screen of a terminal that reports `size`; a dimension it does not report is
// standard.
ScreenSize screen_size_of(platform::TerminalSize size);

class TerminalPainter final : public ScreenObserver {
 public:
  // Paints a screen of `size` on `terminal`, which must outlive the painter, as do
  // `breaks`: a break that comes while a draw waits for the terminal ends the run there.
  TerminalPainter(platform::Terminal& terminal, ScreenSize size, core::BreakRequest& breaks);

  // The start of the run: hides the terminal's cursor and takes the normal colours. A
  // break while it waits for the terminal ends the run (throws core::RunBreak).
  void begin();

  // For a terminal whose cursor position is unknown: scrolls the whole screen up by one
  // row, so that the run starts on a blank bottom row and overwrites nothing. A break
  // while it waits for the terminal ends the run.
  void make_room_at_bottom();

  // The end of the run: hands the terminal back with its cursor shown, at column 1 of
  // the line after the console's cursor unless that stands at column 1 already (so that
  // the shell's prompt starts on a line of its own), scrolling at the bottom row; when
  // the terminal was handed away at a stop and taken again since the last draw, where its
  // cursor now stands, below what the shell printed meanwhile. With
  // Wait::never, what the terminal does not take at once is dropped; a break gives a
  // wait up. Never ends the run.
  void hand_back(ScreenPosition cursor, bool wrap_pending, platform::Wait wait);

  // The end of a run that drew nothing: the terminal's cursor shown where it stands.
  void show_cursor(platform::Wait wait);

  // Asks the terminal, before a draw, whether it was handed back and taken again, or
  // resized; then gives its size and where its cursor stands now (a fresh bottom row
  // when it does not say).
  std::optional<ScreenMove> before_drawing() override;
  void cell_written(ScreenPosition at, std::string_view glyph, int cells) override;
  // The terminal's own count.
  int cells_of(char32_t character) const override;
  void scrolled_up() override;
  // Sends what was painted, with the terminal's cursor put where the console's stands,
  // while the process is the terminal's foreground job; in the background it is
  // dropped, never sent. A break while it waits for the terminal ends the run.
  void flush(ScreenPosition cursor, bool wrap_pending) override;
  // Gathers what was painted on the terminal, with its cursor put where the console's
  // stands and the hand-back set for it, for the next flush: a stop or a question to the
  // terminal meanwhile does it first.
  void hold(ScreenPosition cursor, bool wrap_pending) override;
  // Sends what was painted and held as far as the terminal takes it at once: the run has
  // ended by a break.
  void show_held(ScreenPosition cursor, bool wrap_pending) override;
  // While the process is the terminal's foreground job: the terminal does what was
  // gathered before it hands itself back at a stop or is asked where its cursor stands.
  bool may_hold_lines() const override;
  // Sends what was painted, as flush does; a break while it waits leaves the rest unsent
  // and the break for the run's next break point.
  void send_held(ScreenPosition cursor, bool wrap_pending) override;

 private:
  void move_to(ScreenPosition at);
  // Gathers the glyphs painted and the terminal cursor's move to the console's `cursor`.
  void follow_cursor(ScreenPosition cursor, bool wrap_pending);
  // Hands the glyphs gathered to the terminal as one text.
  void put_glyphs();
  // Flushes the terminal; a break while it waits ends the run.
  void flush_terminal();
  // Flushes the terminal; gives how it went.
  platform::Sent flush_terminal(platform::Wait wait);
  // The hand-back for a console cursor at `cursor`.
  platform::HandBack hand_back_for(ScreenPosition cursor, bool wrap_pending) const;
  // Tells the terminal's job control the hand-back, where the host has such signals.
  void set_hand_back(const platform::HandBack& hand_back);

  platform::Terminal& terminal_;
  platform::JobControl* job_control_;  // none where the host has no job control
  ScreenSize size_;
  core::BreakRequest& breaks_;
  std::string glyphs_;                    // consecutive cells not yet handed over
  std::optional<ScreenPosition> cursor_;  // where the terminal's cursor stands, if known
};

}  // namespace squash::output
