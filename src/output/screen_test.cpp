// The screen model: where the progress lines and the failure message land, cell for
// cell, from any start position, on any width, at the bottom row.

#include "output/screen.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "output/screen_console.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/screen_grid.hpp"

namespace squash::output {
namespace {

using namespace testkit;

// `size.rows` rows, blank but for the ones given, trailing blanks cut as ScreenGrid does.
std::vector<std::string> rows_of(ScreenSize size, const std::map<int, std::string>& shown) {
  // Every row starts out empty, so a caller names only the rows that show something and a
  // comparison with the result also catches stray cells on the rows it left out.
  std::vector<std::string> rows(static_cast<std::size_t>(size.rows));
  for (const auto& [row, text] : shown) {
    // Rows count from 1 and the vector from 0; `at` throws for a row off the screen instead of
    // writing past the end. For an empty or all-blank text `find_last_not_of` gives npos, and npos
    // + 1 wraps to 0, so the row becomes empty.
    rows.at(static_cast<std::size_t>(row - 1)) = text.substr(0, text.find_last_not_of(' ') + 1);
  }
  return rows;
}

// 79 cells are enough for the furthest start there can be on 80 columns: a cursor in column 80 has
// 79 cells before it.
const std::string START_ROW = std::string(79, '=');  // what the screen showed before the run

// One run of progress lines from a given cursor position, with the whole screen expected after the
// last of them.
struct ProgressCase {
  std::string name;
  ScreenSize size;
  ScreenPosition start;
  std::vector<std::string> keys;  // one progress line each
  // Keyed by the row where a text stands at the end, after all scrolls: a line written on row 25
  // that scrolls twice is listed under 23. Rows not listed must be blank.
  std::map<int, std::string> expected_rows;
  ScreenPosition expected_cursor;
  int expected_scrolls;
};

TEST(ScreenTest, ProgressLinesLandWhereTheRulesPutThem) {
  // The edge cases rest on the prefix taking 16 cells. From column 60, 59 + 16 + 5 for GENES is
  // exactly 80; from column 61 it is 81, so the key moves down; from column 70, 69 + 16 is already
  // 85, so the prefix moves too.
  const std::string prefix(PROGRESS_PREFIX);
  const std::string pad59(59, '=');
  const std::string pad60(60, '=');
  const std::string pad69(69, '=');
  // Where a key fills the last column above the bottom row, the cursor goes on to the next row at
  // once and the line end then leaves that row empty: GENES on row 3 puts JOB on row 5. On the
  // bottom row the same two moves are two scrolls.
  const ProgressCase cases[] = {
      {"column 1 of 80",
       {25, 80},
       {3, 1},
       {"GENES", "JOB"},
       {{3, prefix + "GENES"}, {4, prefix + "JOB"}},
       {5, 1},
       0},
      {"column 60: the key ends in the last column, an empty row follows",
       {25, 80},
       {3, 60},
       {"GENES", "JOB"},
       {{3, pad59 + prefix + "GENES"}, {5, prefix + "JOB"}},
       {6, 1},
       0},
      {"column 61: the key no longer fits and goes to the next row",
       {25, 80},
       {3, 61},
       {"GENES"},
       {{3, pad60 + prefix}, {4, "GENES"}},
       {5, 1},
       0},
      {"column 70: the prefix no longer fits, the start row keeps what it showed",
       {25, 80},
       {3, 70},
       {"GENES"},
       {{3, pad69}, {4, prefix + "GENES"}},
       {5, 1},
       0},
      {"a 40-column screen looks like 80 columns",
       {25, 40},
       {1, 1},
       {"GENES", "REVEL"},
       {{1, prefix + "GENES"}, {2, prefix + "REVEL"}},
       {3, 1},
       0},
      {"the bottom row, key ending in the last column: a pending wrap and two scrolls",
       {25, 80},
       {25, 60},
       {"GENES"},
       {{23, pad59 + prefix + "GENES"}},
       {25, 1},
       2},
      {"the bottom row, a line that fits: one scroll",
       {25, 80},
       {25, 1},
       {"GENES"},
       {{24, prefix + "GENES"}},
       {25, 1},
       1},
  };
  for (const ProgressCase& c : cases) {
    // Names the case in a failure's output, which the shared assertions below could not tell
    // apart.
    SCOPED_TRACE(c.name);
    // Fills just the cells left of the cursor, so that a progress line that overwrote or cleared
    // them would show in the row comparison.
    const std::string start_row =
        c.start.column > 1 ? START_ROW.substr(0, static_cast<std::size_t>(c.start.column - 1)) : "";
    ScreenGrid grid(c.size, rows_of(c.size, {{c.start.row, start_row}}));
    ScreenConsole console(c.size, c.start, grid);
    core::BreakRequest breaks;
    // The keys of a case go through one console, so each line starts where the one before left the
    // cursor.
    for (const std::string& key : c.keys) {
      write_progress_line(console, breaks, key);
    }
    EXPECT_EQ(grid.rows(), rows_of(c.size, c.expected_rows));
    EXPECT_EQ(console.screen().cursor(), c.expected_cursor);
    // Each progress line finishes with a line end, which must use up a wrap left pending by a key
    // in the last column.
    EXPECT_FALSE(console.screen().wrap_pending());
    EXPECT_EQ(grid.scrolls, c.expected_scrolls);
  }
}

TEST(ScreenTest, SixtySixProgressLinesOnTwentyFiveRowsScrollOncePerLineAtTheBottom) {
  constexpr int LINES = 66;
  const ScreenSize size{25, 80};
  const auto key_of = [](int line) { return "KEY" + std::to_string(line); };
  ScreenGrid grid(size);
  ScreenConsole console(size, {1, 1}, grid);
  core::BreakRequest breaks;
  for (int line = 1; line <= LINES; ++line) {
    write_progress_line(console, breaks, key_of(line));
  }
  std::map<int, std::string> expected;
  for (int row = 1; row <= 24; ++row) {
    // The last 24 lines remain: row 1 shows KEY43 (66 - 24 + 1) and row 24 shows KEY66. Row 25
    // stays blank, for the cursor.
    expected[row] = progress_line(key_of(LINES - 24 + row));
  }
  EXPECT_EQ(grid.rows(), rows_of(size, expected));
  EXPECT_EQ(console.screen().cursor(), (ScreenPosition{25, 1}));
  EXPECT_EQ(grid.scrolls, LINES - 24);
}

// Every character is a cell (two for a wide one), put where the rules of the screen
// say, the marks in the cell of the character they stand over.
TEST(ScreenTest, TextsWrapAndScrollCellByCell) {
  // Small enough that a few characters reach the last column and the bottom row.
  const ScreenSize size{3, 5};
  struct Case {
    std::string name;
    ScreenPosition start;
    std::vector<std::string> texts;  // put one after the other; "\n" stands for a line end
    std::vector<std::string> expected_rows;
    // With a wrap pending the cursor stays on the last character put, at its first cell: column 5
    // after "abcde", but column 4 after a wide character in columns 4 and 5.
    ScreenPosition expected_cursor;
    // The cursor alone cannot tell a free last cell from a filled one: {2, 5} after "cdef" has
    // nothing pending, while {3, 5} after "abcde" has. Only the bottom row holds a wrap back,
    // since wrapping there costs a scroll.
    bool expected_pending;
    int expected_scrolls;
  };
  const Case cases[] = {
      {"a text longer than a row wraps onto the next",
       {1, 4},
       {"abcdef"},
       {"   ab", "cdef", ""},
       {2, 5},
       false,
       0},
      {"ending in the last cell of the bottom row leaves a wrap pending",
       {3, 1},
       {"abcde"},
       {"", "", "abcde"},
       {3, 5},
       true,
       0},
      {"an empty text keeps the wrap pending",
       {3, 1},
       {"abcde", ""},
       {"", "", "abcde"},
       {3, 5},
       true,
       0},
      {"the next text makes the pending scroll first",
       {3, 1},
       {"abcde", "f"},
       {"", "abcde", "f"},
       {3, 2},
       false,
       1},
      {"a line end after a pending wrap scrolls twice",
       {3, 1},
       {"abcde", "\n"},
       {"abcde", "", ""},
       {3, 1},
       false,
       2},
      {"running past the bottom row scrolls in the middle of a text",
       {3, 4},
       {"abcdefg"},
       {"", "   ab", "cdefg"},
       {3, 5},
       true,
       1},
      {"a control character is one '?' cell, never obeyed",
       {1, 1},
       {"\r\n\t\a\x1b"},
       {"?????", "", ""},
       {2, 1},
       false,
       0},
      {"a byte that starts no character, or a C1 control, is one '?' cell",
       {1, 1},
       {"a\xff\xe6\x97\xc2\x85"},
       {"a????", "", ""},
       {2, 1},
       false,
       0},
      {"a wide character takes two cells", {1, 1}, {"日本"}, {"日本", "", ""}, {1, 5}, false, 0},
      {"a wide character never starts in the last column: that cell stays blank",
       {1, 4},
       {"a日"},
       {"   a", "日", ""},
       {2, 3},
       false,
       0},
      {"a wide character ending the bottom row leaves a wrap pending",
       {3, 4},
       {"日"},
       {"", "", "   日"},
       {3, 4},
       true,
       0},
      {"a wide character past the bottom row's last column scrolls first",
       {3, 5},
       {"日x"},
       {"", "", "日x"},
       {3, 4},
       false,
       1},
      {"marks stand over the character before them, in its cell",
       {1, 1},
       {"e\u0301\u0327a"},
       {"e\u0301\u0327a", "", ""},
       {1, 3},
       false,
       0},
      {"a mark at the start of a text stands over a blank",
       {1, 1},
       {"\u0301b"},
       {" \u0301b", "", ""},
       {1, 3},
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenGrid grid(size);
    Screen screen(size, c.start, grid);
    for (const std::string& text : c.texts) {
      // Only a text that is exactly "\n" becomes a line end. A newline inside a longer text goes
      // to `put_text`, where it must come out as a '?' cell.
      if (text == "\n") {
        screen.end_line();
      } else {
        screen.put_text(text);
      }
    }
    EXPECT_EQ(grid.rows(), c.expected_rows);
    EXPECT_EQ(screen.cursor(), c.expected_cursor);
    EXPECT_EQ(screen.wrap_pending(), c.expected_pending);
    EXPECT_EQ(grid.scrolls, c.expected_scrolls);
  }
}

// `fit` makes a line end only when the text would run past the row from here yet fits a whole row.
// On 5 columns, 4 cells fit from column 2 but not from column 3, and 6 cells fit no row, so a line
// end would gain nothing.
TEST(ScreenTest, TheFitRuleCountsAPendingWrapAsColumnOneAndLetsLongTextsWrap) {
  const ScreenSize size{3, 5};
  struct Case {
    std::string name;
    ScreenPosition start;
    bool pending_first;  // end the bottom row with a wrap pending before the text
    std::string text;
    ScreenPosition expected_cursor;
    std::vector<std::string> expected_rows;
    int expected_scrolls;
  };
  const Case cases[] = {
      {"fits where the cursor stands", {1, 2}, false, "abcd", {2, 1}, {" abcd", "", ""}, 0},
      {"would run past: a line end first", {1, 3}, false, "abcd", {2, 5}, {"", "abcd", ""}, 0},
      {"longer than a row: starts where it stands",
       {1, 3},
       false,
       "abcdef",
       {2, 4},
       {"  abc", "def", ""},
       0},
      {"cells are counted, not bytes", {1, 2}, false, "日本", {2, 1}, {" 日本", "", ""}, 0},
      {"a wide text that would run past: a line end first",
       {1, 3},
       false,
       "日本",
       {2, 5},
       {"", "日本", ""},
       0},
      // The wrap's own scroll only: no line end, which would leave a blank row between.
      {"a pending wrap counts as column 1", {3, 1}, true, "abcd", {3, 5}, {"", "vwxyz", "abcd"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenGrid grid(size);
    Screen screen(size, c.start, grid);
    if (c.pending_first) {
      // Five cells from column 1 fill the row exactly; the wrap stays pending only because such a
      // case starts on the bottom row.
      screen.put_text("vwxyz");
      // An assertion that ends the test, because without the pending wrap the checks below would
      // be testing a different situation.
      ASSERT_TRUE(screen.wrap_pending());
    }
    // `fit` has to come before the text, as it decides from the cursor's present place; it puts
    // none of the text itself.
    screen.fit(c.text);
    screen.put_text(c.text);
    EXPECT_EQ(screen.cursor(), c.expected_cursor);
    EXPECT_EQ(grid.rows(), c.expected_rows);
    EXPECT_EQ(grid.scrolls, c.expected_scrolls);
  }
}

TEST(ScreenTest, AFailureMessageFollowsALineEndAndLeavesTheCursorBehindIt) {
  const ScreenSize size{25, 80};
  ScreenGrid grid(size);
  ScreenConsole console(size, {1, 1}, grid);
  core::BreakRequest breaks;
  write_progress_line(console, breaks, "GENES");
  // The progress line has already moved the cursor to row 2, so this line end leaves that row
  // blank and the message starts on row 3.
  console.end_line();
  console.put_text("Error 75 at pgm-ctr: 257");
  console.end_failure_message();
  EXPECT_EQ(grid.rows(),
            rows_of(size, {{1, progress_line("GENES")}, {3, "Error 75 at pgm-ctr: 257"}}));
  // The message takes 24 cells, so the cursor rests in column 25 of the same row: ending the
  // message adds no line end.
  EXPECT_EQ(console.screen().cursor(), (ScreenPosition{3, 25}));
}

}  // namespace
}  // namespace squash::output
