#pragma once
// Shows the screen model on a real terminal: every cell painted at its place with
// explicit cursor positioning, a scroll for every scroll of the model, and a glyph for
// every byte the terminal would otherwise obey.

#include <optional>
#include <string>

#include "output/screen.hpp"
#include "platform/terminal.hpp"

namespace squash::output {

// What a byte looks like on the terminal: printable ASCII as itself, any other byte
// (control bytes, DEL, bytes of 0x80 and above) as GLYPH_UNPRINTABLE, one cell each.
inline constexpr char GLYPH_UNPRINTABLE = '?';
char glyph_of(char byte);

class TerminalPainter final : public ScreenObserver {
 public:
  // Paints a screen of `size` on `terminal`, which must outlive the painter.
  TerminalPainter(platform::Terminal& terminal, ScreenSize size);

  // The start of the run: hides the terminal's cursor and takes the normal colours.
  void begin();

  // For a terminal whose cursor position is unknown: scrolls the whole screen up by one
  // row, so that the run starts on a blank bottom row and overwrites nothing.
  void make_room_at_bottom();

  // The end of the run: hands the terminal back with its cursor shown, at column 1 of
  // the line after the console's cursor unless that stands at column 1 already (so that
  // the shell's prompt starts on a line of its own), scrolling at the bottom row.
  void hand_back(ScreenPosition cursor, bool wrap_pending);

  // Asks the terminal, before a draw, whether it was handed back and taken again; then
  // gives where its cursor stands now (a fresh bottom row when it does not say).
  std::optional<ScreenPosition> before_drawing() override;
  void cell_written(ScreenPosition at, char byte) override;
  void scrolled_up() override;
  // Sends what was painted, while the process is the terminal's foreground job; in the
  // background it is dropped, never sent.
  void flush(ScreenPosition cursor, bool wrap_pending) override;

 private:
  void move_to(ScreenPosition at);
  void send_queued();
  // The bytes of hand_back, for a console cursor at `cursor`.
  std::string hand_back_bytes(ScreenPosition cursor, bool wrap_pending) const;

  platform::Terminal& terminal_;
  ScreenSize size_;
  std::string queued_;
  std::optional<ScreenPosition> cursor_;  // where the terminal's cursor stands, if known
};

}  // namespace squash::output
