#include "platform/windows/windows_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

// The console standard error writes to, drawn on by the drawing operations; what it
// holds is read back cell by cell. Without a console (standard error sent to a file or a
// pipe, as ctest runs it) there is nothing to draw on: scripts/windows-compare runs these
// in a tmux pane, with standard output sent to a file.
class WindowsConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    DWORD mode = 0;
    if (::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) == 0) {
      GTEST_SKIP() << "standard error is no console";
    }
    output_ = UniqueHandle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    ASSERT_TRUE(output_);
    console_ = WindowsConsole::open_standard_error();
    ASSERT_NE(console_, nullptr);
    size_ = console_->size();
    ASSERT_GT(size_.rows, 3);
    ASSERT_GT(size_.columns, 10);
  }

  CONSOLE_SCREEN_BUFFER_INFO info() const {
    CONSOLE_SCREEN_BUFFER_INFO found{};
    ::GetConsoleScreenBufferInfo(output_.get(), &found);
    return found;
  }
  // The text of the window's row `row` (from 1), without the blanks at its end.
  std::string row(int number) const {
    std::string cells(static_cast<std::size_t>(size_.columns), ' ');
    DWORD read = 0;
    const CONSOLE_SCREEN_BUFFER_INFO now = info();
    ::ReadConsoleOutputCharacterA(
        output_.get(), cells.data(), static_cast<DWORD>(cells.size()),
        COORD{now.srWindow.Left, static_cast<SHORT>(now.srWindow.Top + number - 1)}, &read);
    cells.resize(read);
    cells.erase(cells.find_last_not_of(' ') + 1);
    return cells;
  }
  // Puts `text` at the window's row `row_number`, column `column`.
  void text_at(int row_number, int column, std::string_view text) {
    console_->move_to({row_number, column});
    console_->put_text(text);
  }
  void flush() { ASSERT_EQ(console_->flush(Wait::for_room), Sent::whole); }

  UniqueHandle output_;
  std::unique_ptr<WindowsConsole> console_;
  TerminalSize size_;
};

TEST_F(WindowsConsoleTest, CellsLandWhereTheMovesPutThemAndTheCursorFollows) {
  text_at(1, 1, "head");
  text_at(2, 3, "ab");
  text_at(1, 5, "!");
  flush();
  EXPECT_EQ(row(1), "head!");
  EXPECT_EQ(row(2), "  ab");
  const CONSOLE_SCREEN_BUFFER_INFO now = info();
  EXPECT_EQ(now.dwCursorPosition.Y - now.srWindow.Top, 0);
  EXPECT_EQ(now.dwCursorPosition.X - now.srWindow.Left, 5);
  EXPECT_EQ(console_->ask_cursor().value().row, 1);
  EXPECT_EQ(console_->ask_cursor().value().column, 6);
}

// The run's start takes the screen over and flushes before it asks where the cursor
// stands: with nothing drawn, the cursor stays where the shell left it (below its
// prompt), so that the run goes on from there and not at the window's top.
TEST_F(WindowsConsoleTest, AFlushWithNothingDrawnLeavesTheCursorWhereItStood) {
  const CONSOLE_SCREEN_BUFFER_INFO start = info();
  const COORD prompt{static_cast<SHORT>(start.srWindow.Left + 4),
                     static_cast<SHORT>(start.srWindow.Top + 2)};
  ASSERT_NE(::SetConsoleCursorPosition(output_.get(), prompt), 0);
  console_ = WindowsConsole::open_standard_error();
  console_->take_over_screen();
  flush();
  EXPECT_EQ(console_->ask_cursor(), (TerminalCursor{3, 5}));
  const CONSOLE_SCREEN_BUFFER_INFO now = info();
  EXPECT_EQ(now.dwCursorPosition.X, prompt.X);
  EXPECT_EQ(now.dwCursorPosition.Y, prompt.Y);
}

// Past the last column nothing is drawn: the painter moves before every row.
TEST_F(WindowsConsoleTest, TextPastTheLastColumnIsNotDrawnOnTheNextRow) {
  text_at(3, size_.columns - 1, "xyz");
  flush();
  EXPECT_EQ(row(3), std::string(static_cast<std::size_t>(size_.columns - 2), ' ') + "xy");
  EXPECT_EQ(row(4), "");
}

TEST_F(WindowsConsoleTest, ARowDownOnTheBottomRowScrollsEveryRowUpByOne) {
  text_at(1, 1, "first");
  text_at(2, 1, "second");
  text_at(size_.rows, 1, "last");
  flush();
  console_->move_to({size_.rows - 1, 1});
  console_->line_down();
  console_->line_down();
  console_->put_text("new");
  flush();
  EXPECT_EQ(row(1), "second");
  EXPECT_EQ(row(size_.rows - 1), "last");
  EXPECT_EQ(row(size_.rows), "new");
}

// The user scrolls the view back while the run draws: the drawing stays where the run's
// screen stands in the buffer, whole and in order, and the cursor comes below the last
// line. The buffer is made taller than the window, as a console with a scrollback has it.
TEST_F(WindowsConsoleTest, DrawingStaysInTheBufferWhileTheViewIsScrolledBack) {
  CONSOLE_SCREEN_BUFFER_INFO start = info();
  const SHORT window_rows = static_cast<SHORT>(start.srWindow.Bottom - start.srWindow.Top + 1);
  if (start.dwSize.Y < 3 * window_rows &&
      ::SetConsoleScreenBufferSize(
          output_.get(), COORD{start.dwSize.X, static_cast<SHORT>(3 * window_rows)}) == 0) {
    GTEST_SKIP() << "this console's buffer cannot be made taller than its window";
  }
  // The window at the buffer's top, the cursor on its last row, as after some output.
  SMALL_RECT at_top{0, 0, static_cast<SHORT>(start.srWindow.Right - start.srWindow.Left),
                    static_cast<SHORT>(window_rows - 1)};
  ASSERT_NE(::SetConsoleWindowInfo(output_.get(), TRUE, &at_top), 0);
  ASSERT_NE(
      ::SetConsoleCursorPosition(output_.get(), COORD{0, static_cast<SHORT>(window_rows - 1)}), 0);
  console_ = WindowsConsole::open_standard_error();
  ASSERT_EQ(console_->ask_cursor().value().row, window_rows);
  // Three lines, each from the bottom row, the view scrolled away from the bottom rows
  // before each: the screen moves down the buffer, whatever the view shows.
  for (const char* line : {"one", "two", "three"}) {
    SMALL_RECT back{0, 0, at_top.Right, static_cast<SHORT>(window_rows - 1)};
    if (::SetConsoleWindowInfo(output_.get(), TRUE, &back) == 0) {
      GTEST_SKIP() << "this console's view cannot be scrolled";
    }
    console_->line_down();
    console_->move_to({window_rows, 1});
    console_->put_text(line);
    ASSERT_EQ(console_->flush(Wait::for_room), Sent::whole);
  }
  const auto buffer_row = [&](int number) {
    std::string cells(static_cast<std::size_t>(start.dwSize.X), ' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterA(output_.get(), cells.data(), static_cast<DWORD>(cells.size()),
                                  COORD{0, static_cast<SHORT>(number)}, &read);
    cells.resize(read);
    cells.erase(cells.find_last_not_of(' ') + 1);
    return cells;
  };
  EXPECT_EQ(buffer_row(window_rows), "one");
  EXPECT_EQ(buffer_row(window_rows + 1), "two");
  EXPECT_EQ(buffer_row(window_rows + 2), "three");
  const CONSOLE_SCREEN_BUFFER_INFO end = info();
  EXPECT_EQ(end.dwCursorPosition.Y, window_rows + 2) << "the cursor behind the last line";
  EXPECT_GE(end.srWindow.Bottom, window_rows + 2) << "and the view shows it";
}

TEST_F(WindowsConsoleTest, TheCursorIsHiddenAndShown) {
  CONSOLE_CURSOR_INFO cursor{};
  console_->take_over_screen();
  flush();
  ASSERT_NE(::GetConsoleCursorInfo(output_.get(), &cursor), 0);
  EXPECT_FALSE(cursor.bVisible);
  console_->show_cursor();
  flush();
  ASSERT_NE(::GetConsoleCursorInfo(output_.get(), &cursor), 0);
  EXPECT_TRUE(cursor.bVisible);
}

TEST_F(WindowsConsoleTest, TheRunsModesStopTheEchoAndTheFoundOnesComeBack) {
  const UniqueHandle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
  DWORD found = 0;
  ASSERT_NE(::GetConsoleMode(input.get(), &found), 0);
  found |= ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
  ASSERT_NE(::SetConsoleMode(input.get(), found), 0);
  console_->set_run_modes();
  DWORD during = 0;
  ::GetConsoleMode(input.get(), &during);
  EXPECT_EQ(during & ENABLE_ECHO_INPUT, 0U);
  EXPECT_NE(during & ENABLE_PROCESSED_INPUT, 0U) << "Ctrl+C stays a break";
  console_->restore_modes();
  DWORD after = 0;
  ::GetConsoleMode(input.get(), &after);
  EXPECT_EQ(after, found);
}

}  // namespace
}  // namespace squash::platform
