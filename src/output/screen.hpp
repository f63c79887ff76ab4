#pragma once
// The screen as the console writer sees it: R rows of C cells, its own cursor and the
// pending wrap. It decides where every character goes and when the screen scrolls, and
// tells an observer, which shows it; it needs no display to run.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace squash::output {

// Rows and columns count from 1, from the top left.
struct ScreenPosition {
  int row = 1;
  int column = 1;
  bool operator==(const ScreenPosition&) const = default;
};

struct ScreenSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const ScreenSize&) const = default;
};

// The size taken when the display reports none.
inline constexpr ScreenSize STANDARD_SCREEN{25, 80};

// How a character that cannot be shown is shown, in one cell: a control character (none
// is obeyed), a byte that starts no UTF-8 character, a character the display lacks.
inline constexpr char GLYPH_UNPRINTABLE = '?';

// The cells a display gives a character: one, two for a wide one (most of Chinese,
// Japanese and Korean), none for a mark that stands over the character before it; or
// NO_CELLS when it cannot show it.
inline constexpr int NO_CELLS = -1;
inline constexpr int WIDE_CELLS = 2;

// Where the screen stands after the display was handed away and taken back, or resized.
struct ScreenMove {
  ScreenSize size;
  ScreenPosition cursor;
};

// Told of every change to the screen, in the order it happens.
class ScreenObserver {
 public:
  ScreenObserver() = default;
  ScreenObserver(const ScreenObserver&) = delete;
  ScreenObserver& operator=(const ScreenObserver&) = delete;
  virtual ~ScreenObserver() = default;

  // `glyph` now stands, in the normal colour, in the `cells` cells from `at` on (one, or
  // WIDE_CELLS): a character in UTF-8 with the marks that stand over it, or
  // GLYPH_UNPRINTABLE, or a blank.
  virtual void cell_written(ScreenPosition at, std::string_view glyph, int cells) = 0;
  // The cells the display gives `character`, by its host's rule (see NO_CELLS).
  virtual int cells_of(char32_t character) const = 0;
  // Every row moved up by one; row 1 is gone and the bottom row is blank.
  virtual void scrolled_up() = 0;
  // Before a console operation: the screen's size and cursor now, when the display knows
  // they changed (the screen was handed to another program and taken back, or resized).
  virtual std::optional<ScreenMove> before_drawing() { return std::nullopt; }
  // One console operation is over, leaving the screen's cursor at `cursor` (with a wrap
  // pending or not): everything told so far must be visible now.
  virtual void flush(ScreenPosition /*cursor*/, bool /*wrap_pending*/) {}
  // One console operation is over, as for flush, but what it drew may wait for the next
  // flush, as long as whatever hands the screen away or asks where its cursor stands
  // meanwhile finds it shown.
  virtual void hold(ScreenPosition cursor, bool wrap_pending) { flush(cursor, wrap_pending); }
  // The run ends with a console operation held: what it drew is shown as far as the
  // display takes it at once, without waiting.
  virtual void show_held(ScreenPosition cursor, bool wrap_pending) { flush(cursor, wrap_pending); }
  // Whether a line's end may be held for a moment, as hold holds an operation, instead
  // of flushed: only where what is held is shown before anything else could show or hide
  // it, and where what is drawn is shown now (not by a job in the background, whose
  // drawing is dropped). False unless the display says so.
  virtual bool may_hold_lines() const { return false; }
  // Shows what was held, as flush does, but a break that comes while the display waits
  // gives the rest up without ending the run (the break is met at its next break point).
  virtual void send_held(ScreenPosition cursor, bool wrap_pending) { flush(cursor, wrap_pending); }
};

class Screen {
 public:
  // A screen of `size` (both at least 1) with the cursor at `cursor`, which must lie on
  // it, and no wrap pending. The observer must outlive the screen.
  Screen(ScreenSize size, ScreenPosition cursor, ScreenObserver& observer);

  // Puts each character of `text` (UTF-8) in the cells at the cursor and moves on,
  // wrapping at the last column and scrolling past the bottom row; a mark stands in the
  // cell of the character before it (over a blank at the text's start), a character the
  // display cannot show is GLYPH_UNPRINTABLE, and a wide character that would start in
  // the last column leaves that cell blank and starts the next row. A text that ends in
  // the last cell of the bottom row leaves the wrap pending instead of scrolling. An
  // empty text changes nothing.
  void put_text(std::string_view text);

  // Goes to column 1 of the next row, scrolling on the bottom row; a pending wrap first
  // makes its scroll.
  void end_line();

  // The fit rule: ends the line first when `text` would run past the last column but its
  // cells fit on an empty row.
  void fit(std::string_view text);

  // The cells `text` takes on a row, as put_text puts it there from column 1.
  std::size_t cells_of(std::string_view text) const;

  // Goes on from `moved`: its size (both at least 1) from now on, and its cursor, which
  // must lie on it, with no wrap pending.
  void move_to(const ScreenMove& moved);

  ScreenSize size() const { return size_; }
  ScreenPosition cursor() const { return cursor_; }
  bool wrap_pending() const { return wrap_pending_; }

 private:
  // One cell's glyph and the cells it takes.
  struct Cell {
    std::string_view glyph;
    int cells = 1;
  };
  // The cell of the character of `text` at `at` with the marks after it, `at` moved past
  // them; `scratch` holds a glyph made up of bytes from more than one place.
  Cell next_cell(std::string_view text, std::size_t& at, std::string& scratch) const;
  // Moves the cursor past a cell of `cells` just written, the last of its text or not.
  void move_past(int cells, bool last_of_text);
  void settle_pending_wrap();

  ScreenSize size_;
  ScreenPosition cursor_;
  bool wrap_pending_ = false;
  ScreenObserver& observer_;
};

}  // namespace squash::output
