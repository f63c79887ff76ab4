/*
 * Runs the report search over a table of inputs, checking that a whole report is found at its
 * exact place and that partial or out-of-range ones are passed over.
 */
#include "platform/posix/posix_cursor_report.hpp"

#include <gtest/gtest.h>

#include <string>

namespace squash::platform {
namespace {

TEST(CursorReportTest, FindsTheReportAmongTypedKeys) {
  struct Case {
    std::string input;
    bool found;
    int row = 0;
    int column = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  // The end is exclusive: after the three bytes of "ls\n", a six-byte report spans 3 to 9.
  const Case cases[] = {
      {"\x1b[12;34R", true, 12, 34, 0, 8},
      {"ls\n\x1b[1;1Rx", true, 1, 1, 3, 9},
      {"\x1b[A\x1b[3;70R", true, 3, 70, 3, 10},  // an arrow key before the answer
      {"\x1b[12;34", false},                     // not whole yet
      {"\x1b[;34R", false},
      {"\x1b[12R", false},
      {"\x1b[0;5R", false},  // rows count from 1
      {"\x1b[999999;1R", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // Printed in escaped form, so that a failure's trace doesn't send raw ESC bytes to the
    // terminal.
    SCOPED_TRACE(testing::PrintToString(c.input));
    const std::optional<CursorReport> report = find_cursor_report(c.input);
    ASSERT_EQ(report.has_value(), c.found);
    if (report) {
      EXPECT_EQ(report->row, c.row);
      EXPECT_EQ(report->column, c.column);
      EXPECT_EQ(report->begin, c.begin);
      EXPECT_EQ(report->end, c.end);
    }
  }
}

}  // namespace
}  // namespace squash::platform
