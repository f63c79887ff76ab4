// The built program in a tmux window of the test's own: a window resized in the middle of
// a run, and Ctrl+C in a shell loop. The run is held inside its first book (SQUASH takes
// nothing until the test lets it) while the test acts.

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "output/screen_console.hpp"
#include "platform/posix/posix_unique_fd.hpp"
#include "testkit/child_process.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/screen_grid.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// The size that the terminal device at `path` reports.
ScreenSize size_of_terminal(const std::string& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  winsize size{};
  ::ioctl(fd.get(), TIOCGWINSZ, &size);
  return {size.ws_row, size.ws_col};
}

// The rows that hold text, in order.
std::vector<std::string> rows_with_text(const std::vector<std::string>& rows) {
  std::vector<std::string> kept;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
               [](const std::string& row) { return !row.empty(); });
  return kept;
}

std::vector<std::string> every_progress_line() {
  std::vector<std::string> lines;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    lines.push_back(progress_line(row.file_key));
  }
  return lines;
}

// Resized while the run is in its first book (its line on row 1, the cursor below it):
// the next line is drawn where the terminal's cursor now stands, and the run goes on at
// the new size, every line whole, in order and once, as the screen model has it.
TEST(ResizeTest, AfterAResizeTheRunGoesOnAtTheNewSizeWithEveryLineWhole) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  struct Case {
    std::string name;
    ScreenSize to;
  };
  const Case cases[] = {
      {"taller", {40, 60}},
      {"shorter", {10, 60}},
      {"narrower and taller", {30, 25}},
  };
  const ScreenSize from{20, 60};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedTempDir dir;
    write_one_large_book(dir.path());
    HeldSquash squash(dir.path());
    const std::string script =
        shell_quoted(SQUASH_BINARY) + "\n" + "echo $? > status\n" + "exec sleep 60\n";
    const TmuxWindow window(dir.path(), from, script);
    ASSERT_TRUE(squash.wait_for_lines()) << "the run is in its first book";
    ASSERT_TRUE(wait_until([&] { return window.rows().at(0) == progress_line("GENES"); }));
    window.resize(c.to);
    // The terminal signals the resize before it reports the new size.
    const std::string pane = window.pane_tty();
    ASSERT_TRUE(wait_until([&] { return size_of_terminal(pane) == c.to; }));
    squash.take_lines_while([&] { return !fs::exists(dir.path() / "status"); });
    ASSERT_TRUE(wait_for_file(dir.path() / "status"));
    EXPECT_EQ(read_file(dir.path() / "status"), "0\n");

    // The model: the first line on row 1 of the resized screen, then the rest from the
    // start of row 2, at the new size.
    ScreenGrid model(c.to, {progress_line("GENES")});
    output::ScreenConsole console(c.to, {2, 1}, model);
    core::BreakRequest breaks;
    for (std::size_t book = 1; book < driver::BOOK_COUNT; ++book) {
      output::write_progress_line(console, breaks, driver::book_catalogue.at(book).file_key);
    }
    const output::ScreenPosition end = console.screen().cursor();
    EXPECT_EQ(window.rows(), model.rows());
    EXPECT_EQ(window.cursor(),
              std::to_string(end.row - 1) + " " + std::to_string(end.column - 1) + " 1\n");
    EXPECT_EQ(rows_with_text(window.history()), every_progress_line())
        << "every line once, whole and in order";
  }
}

// Ctrl+C in a shell loop of runs: the run ends by the interrupt itself, so the shell
// stops the loop instead of starting the next run.
TEST(ShellLoopTest, CtrlCInALoopOfRunsStopsTheLoop) {
  if (!command_available("tmux") || !command_available("bash")) {
    GTEST_SKIP() << "tmux and bash are needed";
  }
  const ScopedTempDir dir;
  write_one_large_book(dir.path());
  HeldSquash squash(dir.path());
  // The outer shell keeps going after the interrupt (a trap, which bash does not
  // inherit), so that it can record how the loop ended.
  const std::string script =
      std::string("trap : INT\n") +
      "bash -c 'for n in 1 2 3; do \"$0\"; echo \"run $n: $?\" >> runs; done' " +
      shell_quoted(SQUASH_BINARY) + "\n" + "echo $? > status\n" + "exec sleep 60\n";
  const TmuxWindow window(dir.path(), {25, 80}, script);
  ASSERT_TRUE(squash.wait_for_lines()) << "the first run is in its first book";
  const platform::UniqueFd terminal(::open(window.pane_tty().c_str(), O_RDONLY | O_NOCTTY));
  window.send_keys("C-c");
  // A line typed after the key: once it waits in the terminal, the key has been dealt with.
  window.send_keys("x Enter");
  ASSERT_TRUE(wait_for_typed(terminal.get(), 2));
  squash.take_lines_while([&] { return !fs::exists(dir.path() / "status"); });
  ASSERT_TRUE(wait_for_file(dir.path() / "status"));
  EXPECT_EQ(read_file(dir.path() / "status"), "130\n") << "the loop ended by the interrupt";
  EXPECT_FALSE(fs::exists(dir.path() / "runs")) << "nothing of the loop ran after the run";
}

}  // namespace
}  // namespace squash::app
