/*
 * Lays UTF-8 text out in the cells of a screen and reports each cell and scroll to the observer.
 * Text is cut into cells by next_cell, and put_text places them while move_past advances the
 * cursor. A text that ends in the bottom row's last cell sets wrap_pending_, and its scroll is
 * made only when the next text or line end arrives.
 */
#include "output/screen.hpp"

#include "core/utf8.hpp"

namespace squash::output {
namespace {

constexpr char32_t FIRST_PRINTABLE = 0x20;
constexpr char32_t LAST_PRINTABLE_ASCII = 0x7e;
constexpr char32_t FIRST_NON_ASCII = 0x80;
constexpr std::string_view UNPRINTABLE{&GLYPH_UNPRINTABLE, 1};
constexpr std::string_view BLANK = " ";

}  // namespace

Screen::Screen(ScreenSize size, ScreenPosition cursor, ScreenObserver& observer)
    : size_(size), cursor_(cursor), observer_(observer) {}

// The glyph returned may view `text` or `scratch`, so it must be used before the next call with
// the same scratch.
Screen::Cell Screen::next_cell(std::string_view text, std::size_t& at, std::string& scratch) const {
  const std::size_t start = at;
  const std::optional<core::Utf8Character> character = core::first_utf8_character(text.substr(at));
  if (!character) {
    // Moving on by one byte keeps the callers' loops advancing through malformed text.
    ++at;
    return {UNPRINTABLE, 1};
  }
  at += character->length;
  const char32_t code = character->code;
  // ASCII is one cell on every display, its controls none: the display need not be asked.
  int cells = 1;
  if (code < FIRST_PRINTABLE || code > LAST_PRINTABLE_ASCII) {
    cells = code < FIRST_NON_ASCII ? NO_CELLS : observer_.cells_of(code);
  }
  if (cells == NO_CELLS) {
    // Returns before marks are gathered, so a mark that follows such a character becomes a cell of
    // its own over a blank.
    return {UNPRINTABLE, 1};
  }
  // The marks that follow stand over it in its cell.
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= FIRST_NON_ASCII) {
    const std::optional<core::Utf8Character> mark = core::first_utf8_character(text.substr(at));
    if (!mark || observer_.cells_of(mark->code) != 0) {
      break;
    }
    at += mark->length;
  }
  const std::string_view glyph = text.substr(start, at - start);
  if (cells == 0) {
    // A mark with no character before it stands over a blank.
    scratch.assign(BLANK);
    scratch += glyph;
    return {scratch, 1};
  }
  return {glyph, cells};
}

void Screen::move_past(int cells, bool last_of_text) {
  // On 80 columns, one cell written at column 79 moves the cursor to 80; one written at 80 would
  // give 81, so the row is full.
  if (cursor_.column + cells <= size_.columns) {
    cursor_.column += cells;
  } else if (cursor_.row < size_.rows) {
    cursor_ = {cursor_.row + 1, 1};
  } else if (last_of_text) {
    // The cursor stays on the cell just written until the wrap is settled.
    wrap_pending_ = true;
  } else {
    observer_.scrolled_up();
    cursor_.column = 1;
  }
}

void Screen::settle_pending_wrap() {
  if (wrap_pending_) {
    observer_.scrolled_up();
    wrap_pending_ = false;
    cursor_ = {size_.rows, 1};
  }
}

void Screen::put_text(std::string_view text) {
  if (text.empty()) {
    return;
  }
  settle_pending_wrap();
  std::string scratch;
  for (std::size_t at = 0; at < text.size();) {
    Cell cell = next_cell(text, at, scratch);
    if (cell.cells > size_.columns) {
      // A wide character at column 80 of 80 would reach 81.
      cell = {UNPRINTABLE, 1};  // wider than the whole row
    } else if (cursor_.column + cell.cells - 1 > size_.columns) {
      // A wide character is never cut in two: the last cell stays blank.
      observer_.cell_written(cursor_, BLANK, 1);
      // Not the last of the text, as the wide character is still to come: the bottom row must
      // scroll now.
      move_past(1, false);
    }
    observer_.cell_written(cursor_, cell.glyph, cell.cells);
    move_past(cell.cells, at == text.size());
  }
}

void Screen::end_line() {
  // After a full bottom row this makes two scrolls, one for the wrap and one for the line end.
  settle_pending_wrap();
  cursor_.column = 1;
  if (cursor_.row < size_.rows) {
    ++cursor_.row;
  } else {
    observer_.scrolled_up();
  }
}

void Screen::move_to(const ScreenMove& moved) {
  size_ = moved.size;
  cursor_ = moved.cursor;
  wrap_pending_ = false;
}

std::size_t Screen::cells_of(std::string_view text) const {
  std::size_t cells = 0;
  std::string scratch;
  for (std::size_t at = 0; at < text.size();) {
    cells += static_cast<std::size_t>(next_cell(text, at, scratch).cells);
  }
  return cells;
}

void Screen::fit(std::string_view text) {
  const std::size_t length = cells_of(text);
  // With a wrap pending the next text starts on a fresh row, so its column counts as 1.
  const std::size_t column = wrap_pending_ ? 1 : static_cast<std::size_t>(cursor_.column);
  const auto columns = static_cast<std::size_t>(size_.columns);
  // At column 70 of 80, 11 cells end at 80 and stay; 12 would reach 81 and go to a new row. Adding
  // before subtracting keeps an empty text from going below zero.
  if (column + length - 1 > columns && length <= columns) {
    end_line();
  }
}

}  // namespace squash::output
