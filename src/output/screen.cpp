/*
 * Turns text into cell writes and scrolls, which it reports to the observer in order while moving
 * its own cursor. A text ending in the bottom right cell sets a pending wrap; the next text or
 * line end makes that scroll first, unless move_to drops it.
 */
#include "output/screen.hpp"

namespace squash::output {

Screen::Screen(ScreenSize size, ScreenPosition cursor, ScreenObserver& observer)
    : size_(size), cursor_(cursor), observer_(observer) {}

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
  for (std::size_t i = 0; i < text.size(); ++i) {
    observer_.cell_written(cursor_, text[i]);
    if (cursor_.column < size_.columns) {
      ++cursor_.column;
    } else if (cursor_.row < size_.rows) {
      cursor_ = {cursor_.row + 1, 1};
    } else if (i + 1 == text.size()) {
      // The cursor stays on the last column here; scrolling now would push the top row away before
      // anything needs the space.
      wrap_pending_ = true;
    } else {
      observer_.scrolled_up();
      cursor_.column = 1;
    }
  }
}

void Screen::end_line() {
  settle_pending_wrap();
  cursor_.column = 1;
  if (cursor_.row < size_.rows) {
    ++cursor_.row;
  } else {
    // The cursor's row stays the bottom one, because the scroll has moved the contents up beneath
    // it.
    observer_.scrolled_up();
  }
}

void Screen::move_to(const ScreenMove& moved) {
  size_ = moved.size;
  cursor_ = moved.cursor;
  wrap_pending_ = false;
}

void Screen::fit(std::size_t length) {
  // With a wrap pending the next text will start in column 1, though the cursor still stands on
  // the last one.
  const std::size_t column = wrap_pending_ ? 1 : static_cast<std::size_t>(cursor_.column);
  const auto columns = static_cast<std::size_t>(size_.columns);
  // With 80 columns and the cursor in column 78, a length of 3 ends in column 80 and stays, 4
  // moves to a new line, and 81 fits on no row, so it starts here and wraps.
  if (column + length - 1 > columns && length <= columns) {
    end_line();
  }
}

}  // namespace squash::output
