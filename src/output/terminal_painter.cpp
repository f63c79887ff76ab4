#include "output/terminal_painter.hpp"

#include <string_view>

namespace squash::output {
namespace {

constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view NORMAL_COLOURS = "\x1b[m";
// Index: one row down, scrolling the screen up when on the bottom row.
constexpr std::string_view ROW_DOWN =
    "\x1b"
    "D";
constexpr char FIRST_PRINTABLE = 0x20;
constexpr char LAST_PRINTABLE = 0x7e;

}  // namespace

char glyph_of(char byte) {
  return byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE ? byte : GLYPH_UNPRINTABLE;
}

TerminalPainter::TerminalPainter(platform::Terminal& terminal, ScreenSize size)
    : terminal_(terminal), size_(size) {}

void TerminalPainter::begin() {
  queued_ += HIDE_CURSOR;
  queued_ += NORMAL_COLOURS;
  flush();
}

void TerminalPainter::make_room_at_bottom() {
  scrolled_up();
  flush();
}

void TerminalPainter::hand_back(ScreenPosition cursor, bool wrap_pending) {
  if (wrap_pending) {
    scrolled_up();
  } else {
    move_to(cursor);
  }
  queued_ += SHOW_CURSOR;
  flush();
}

void TerminalPainter::move_to(ScreenPosition at) {
  if (cursor_ == at) {
    return;
  }
  queued_ += "\x1b[" + std::to_string(at.row) + ";" + std::to_string(at.column) + "H";
  cursor_ = at;
}

void TerminalPainter::cell_written(ScreenPosition at, char byte) {
  move_to(at);
  queued_ += glyph_of(byte);
  // After the last column the terminal's own wrap rules leave its cursor in doubt.
  if (at.column < size_.columns) {
    cursor_ = ScreenPosition{at.row, at.column + 1};
  } else {
    cursor_.reset();
  }
}

void TerminalPainter::scrolled_up() {
  move_to({size_.rows, 1});
  queued_ += ROW_DOWN;
}

void TerminalPainter::flush() {
  if (!queued_.empty()) {
    terminal_.send(queued_);
    queued_.clear();
  }
}

}  // namespace squash::output
