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

  // The end of the run: puts the terminal's cursor where the console's cursor stands
  // (on a fresh bottom row when a wrap is pending) and shows it again.
  void hand_back(ScreenPosition cursor, bool wrap_pending);

  void cell_written(ScreenPosition at, char byte) override;
  void scrolled_up() override;
  void flush() override;

 private:
  void move_to(ScreenPosition at);

  platform::Terminal& terminal_;
  ScreenSize size_;
  std::string queued_;
  std::optional<ScreenPosition> cursor_;  // where the terminal's cursor stands, if known
};

}  // namespace squash::output
