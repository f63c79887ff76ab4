#include "output/terminal_painter.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace squash::output {
namespace {

constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
// Taking the terminal over: the cursor hidden, the normal colours.
constexpr std::string_view TAKE_OVER = "\x1b[?25l\x1b[m";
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
  terminal_.set_hand_off(SHOW_CURSOR, TAKE_OVER);
  queued_ += TAKE_OVER;
  send_queued();
}

void TerminalPainter::make_room_at_bottom() {
  scrolled_up();
  send_queued();
}

void TerminalPainter::hand_back(ScreenPosition cursor, bool wrap_pending) {
  queued_ += hand_back_bytes(cursor, wrap_pending);
  send_queued();
}

std::string TerminalPainter::hand_back_bytes(ScreenPosition cursor, bool wrap_pending) const {
  const auto at = [](int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  };
  std::string bytes;
  if (wrap_pending || (cursor.column != 1 && cursor.row == size_.rows)) {
    bytes = at(size_.rows, 1) + std::string(ROW_DOWN);
  } else if (cursor.column != 1) {
    bytes = at(cursor.row + 1, 1);
  } else {
    bytes = at(cursor.row, cursor.column);
  }
  return bytes + std::string(SHOW_CURSOR);
}

std::optional<ScreenPosition> TerminalPainter::before_drawing() {
  const platform::Reclaim reclaimed = terminal_.reclaim();
  if (!reclaimed.moved) {
    return std::nullopt;
  }
  cursor_.reset();
  if (!reclaimed.cursor) {
    make_room_at_bottom();
    return ScreenPosition{size_.rows, 1};
  }
  return ScreenPosition{std::clamp(reclaimed.cursor->row, 1, size_.rows),
                        std::clamp(reclaimed.cursor->column, 1, size_.columns)};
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

void TerminalPainter::flush(ScreenPosition cursor, bool wrap_pending) {
  send_queued();
  terminal_.set_hand_off(hand_back_bytes(cursor, wrap_pending), TAKE_OVER);
}

void TerminalPainter::send_queued() {
  if (queued_.empty()) {
    return;
  }
  if (!terminal_.send(queued_)) {
    cursor_.reset();  // what the terminal shows is no longer what was painted
  }
  queued_.clear();
}

}  // namespace squash::output
