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
