#include "output/terminal_painter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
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
// Room for the digits of any int, with its sign.
constexpr std::size_t NUMBER_DIGITS = 11;
constexpr std::size_t QUEUE_BYTES = 4096;
constexpr std::size_t HAND_BACK_BYTES = 64;
constexpr char FIRST_PRINTABLE = 0x20;
constexpr char LAST_PRINTABLE = 0x7e;

}  // namespace

// Appends the cursor move to `at`, ESC [ row ; column H, without taking memory of its own.
void append_move(std::string& to, ScreenPosition at) {
  std::array<char, NUMBER_DIGITS> digits{};
  const auto append_number = [&](int value) {
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    to.append(digits.data(), written.ptr);
  };
  to += "\x1b[";
  append_number(at.row);
  to += ';';
  append_number(at.column);
  to += 'H';
}

char glyph_of(char byte) {
  return byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE ? byte : GLYPH_UNPRINTABLE;
}

ScreenSize screen_size_of(platform::TerminalSize size) {
  return {size.rows > 0 ? size.rows : STANDARD_SCREEN.rows,
          size.columns > 0 ? size.columns : STANDARD_SCREEN.columns};
}

TerminalPainter::TerminalPainter(platform::Terminal& terminal, ScreenSize size,
                                 core::BreakRequest& breaks)
    : terminal_(terminal), size_(size), breaks_(breaks) {
  // The memory for what a draw sends is taken once, here: a console operation sends a
  // few dozen bytes.
  queued_.reserve(QUEUE_BYTES);
  hand_back_.reserve(HAND_BACK_BYTES);
}

void TerminalPainter::begin() {
  terminal_.set_hand_off(SHOW_CURSOR, TAKE_OVER, SHOW_CURSOR);
  queued_ += TAKE_OVER;
  send_queued();
}

void TerminalPainter::make_room_at_bottom() {
  scrolled_up();
  send_queued();
}

void TerminalPainter::hand_back(ScreenPosition cursor, bool wrap_pending, platform::Wait wait) {
  // Handed back at a stop and taken again since the last draw: the cursor stands below
  // whatever the shell printed meanwhile, not where the console left it.
  if (terminal_.reclaim().moved) {
    show_cursor(wait);
    return;
  }
  queued_ += hand_back_bytes(cursor, wrap_pending);
  (void)send_queued(wait);  // the run is over: a break only cuts the wait short
}

void TerminalPainter::show_cursor(platform::Wait wait) {
  queued_ += SHOW_CURSOR;
  (void)send_queued(wait);
}

const std::string& TerminalPainter::hand_back_bytes(ScreenPosition cursor, bool wrap_pending) {
  hand_back_.clear();
  if (wrap_pending || (cursor.column != 1 && cursor.row == size_.rows)) {
    append_move(hand_back_, {size_.rows, 1});
    hand_back_ += ROW_DOWN;
  } else if (cursor.column != 1) {
    append_move(hand_back_, {cursor.row + 1, 1});
  } else {
    append_move(hand_back_, cursor);
  }
  hand_back_ += SHOW_CURSOR;
  return hand_back_;
}

std::optional<ScreenMove> TerminalPainter::before_drawing() {
  const platform::Reclaim reclaimed = terminal_.reclaim();
  if (!reclaimed.moved) {
    return std::nullopt;
  }
  cursor_.reset();
  size_ = screen_size_of(reclaimed.size);
  if (!reclaimed.cursor) {
    make_room_at_bottom();
    return ScreenMove{size_, {size_.rows, 1}};
  }
  return ScreenMove{size_,
                    {std::clamp(reclaimed.cursor->row, 1, size_.rows),
                     std::clamp(reclaimed.cursor->column, 1, size_.columns)}};
}

void TerminalPainter::move_to(ScreenPosition at) {
  if (cursor_ == at) {
    return;
  }
  append_move(queued_, at);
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
  // The terminal's cursor follows the console's, so that a terminal asked where its
  // cursor stands (after a resize) answers with the console's place, moved as the
  // terminal moved its rows. A pending wrap leaves it behind the last column.
  if (!wrap_pending) {
    move_to(cursor);
  }
  send_queued();
  terminal_.set_hand_off(hand_back_bytes(cursor, wrap_pending), TAKE_OVER, SHOW_CURSOR);
}

void TerminalPainter::send_queued() {
  if (send_queued(platform::Wait::for_room) == platform::Sent::gave_up) {
    core::break_point(breaks_);
  }
}

platform::Sent TerminalPainter::send_queued(platform::Wait wait) {
  if (queued_.empty()) {
    return platform::Sent::whole;
  }
  const platform::Sent sent = terminal_.send(queued_, wait);
  if (sent != platform::Sent::whole) {
    cursor_.reset();  // what the terminal shows is no longer what was painted
  }
  queued_.clear();
  return sent;
}

}  // namespace squash::output
