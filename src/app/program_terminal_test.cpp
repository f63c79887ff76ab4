// The built program on a real terminal emulator (tmux): what stands in each row, where
// the cursor is left, and that the terminal's modes come back as they were, compared
// with what the screen model says for the same size and start position.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/failure_message.hpp"
#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "output/screen_console.hpp"
#include "platform/unique_fd.hpp"
#include "testkit/child_process.hpp"
#include "testkit/sample_books.hpp"
#include "testkit/screen_grid.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

namespace fs = std::filesystem;
using output::ScreenPosition;
using output::ScreenSize;

struct TerminalCase {
  std::string name;
  ScreenSize size;
  ScreenPosition start;
  std::string too_large_book;  // a book made too large, to end the run with error 6
  bool redirect_output = false;
};

TEST(ProgramTerminalTest, TheScreenShowsWhatTheModelSaysAndTheTerminalIsHandedBack) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const TerminalCase cases[] = {
      {"80 columns from the top", {25, 80}, {1, 1}, ""},
      {"column 70: the first line starts on the next row", {25, 80}, {3, 70}, ""},
      {"the bottom row, column 60: a pending wrap", {25, 80}, {25, 60}, ""},
      {"40 columns, 12 rows", {12, 40}, {5, 1}, ""},
      {"60 columns, 20 rows, from the middle of a row", {20, 60}, {10, 30}, ""},
      {"a run error on the bottom row of a small screen", {8, 30}, {8, 20}, "EXODU"},
      {"a run error after a split line", {25, 80}, {2, 61}, "LEVIT"},
      {"standard output redirected", {25, 80}, {1, 1}, "", true},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    if (!c.too_large_book.empty()) {
      write_file(dir.path() / c.too_large_book, std::string(2'621'400, ' '));
    }
    // What stood on the screen before: a text on every row above the start row, and a
    // filler from column 1 up to the start column.
    std::vector<std::string> before(static_cast<std::size_t>(c.size.rows));
    std::string paint_before;
    for (int row = 1; row <= c.start.row; ++row) {
      std::string& text = before[static_cast<std::size_t>(row - 1)];
      text = row < c.start.row ? "earlier row " + std::to_string(row) + " ~~~"
                               : std::string(static_cast<std::size_t>(c.start.column - 1), '#');
      paint_before += "printf '\\033[" + std::to_string(row) + ";1H%s' '" + text + "'\n";
    }
    const std::string script = paint_before + "stty -g > modes-before\n" + "'" + SQUASH_BINARY +
                               "'" + (c.redirect_output ? " > out.txt" : "") + "\n" +
                               "echo $? > status\n" + "stty -g > modes-after\n" + "exec sleep 60\n";
    const TmuxWindow window(dir.path(), c.size, script);
    ASSERT_TRUE(wait_for_file(dir.path() / "modes-after")) << "the run did not end";

    testkit::ScreenGrid model(c.size, before);
    output::ScreenConsole console(c.size, c.start, model);
    BreakRequest breaks;
    int expected_status = EXIT_COMPLETE;
    for (const driver::BookEntry& row : driver::book_catalogue) {
      write_progress_line(console, breaks, row.file_key);
      if (row.file_key == c.too_large_book) {
        show_failure_message(console, RunError{RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT});
        expected_status = RECORD_COUNT_TOO_LARGE;
        break;
      }
    }
    // The hand-back puts the cursor at the start of the next line, unless it stands at
    // the start of one already.
    if (!console.screen().wrap_pending() && console.screen().cursor().column != 1) {
      console.end_line();
    }
    const ScreenPosition end = console.screen().cursor();

    EXPECT_EQ(window.rows(), model.rows());
    EXPECT_EQ(window.cursor(),
              std::to_string(end.row - 1) + " " + std::to_string(end.column - 1) + " 1\n");
    EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(expected_status) + "\n");
    EXPECT_EQ(read_file(dir.path() / "modes-after"), read_file(dir.path() / "modes-before"))
        << "the terminal's modes are put back";
    if (c.redirect_output) {
      EXPECT_EQ(read_file(dir.path() / "out.txt"), "") << "standard output receives nothing";
    }
  }
}

// Reads from `fd` onto `shown` until it ends with `end`; false when the output stops for
// a generous while first, or ends.
bool read_until(int fd, const std::string& end, std::string& shown) {
  constexpr int PATIENCE_MS = 30'000;  // for each piece of output; a hung run fails the test
  char buffer[4096];
  pollfd wait{fd, POLLIN, 0};
  while (!shown.ends_with(end) && ::poll(&wait, 1, PATIENCE_MS) == 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown.ends_with(end);
}

// What a run on a pseudo-terminal of the test's own showed, and how it ended.
struct PtyRun {
  std::string shown;   // every byte the terminal sent out: the program's, and echoes
  std::string queued;  // typed keys left for whatever reads the terminal next
  int status = -1;     // the exit status; -1 when it did not exit by itself
  termios before{};
  termios after{};
};

// A pseudo-terminal of the test's own, of `rows` x `columns` (0: a size it does not
// report); the test holds both ends.
struct Pty {
  Pty(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    ::close(master);
    ::close(slave);
  }

  int master = -1;
  int slave = -1;
};

// Starts the program in `dir` with `pty` as its controlling terminal and its standard
// streams, as the terminal's foreground job or, with `background`, in a process group
// of its own (a background job of the terminal's session).
pid_t start_on_pty(const Pty& pty, const fs::path& dir, bool background = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    if (::ioctl(pty.slave, TIOCSCTTY, 0) != 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(pty.slave, STDOUT_FILENO);
    ::dup2(pty.slave, STDERR_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (background) {
      const pid_t job = ::fork();
      if (job != 0) {
        int job_status = 0;
        ::waitpid(job, &job_status, 0);
        ::_exit(WIFEXITED(job_status) ? WEXITSTATUS(job_status) : 126);
      }
      ::setpgid(0, 0);
    }
    ::execl(SQUASH_BINARY, SQUASH_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The exit status of the child `pid` once it ends; -1 when it did not exit by itself.
int exit_status_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program in `dir` on a pseudo-terminal of `rows` x `columns` that never answers
// the cursor query, in the foreground or the background as start_on_pty says. `typed` is
// typed before the program starts. The run ends with `expected_end` in its output, or is
// killed.
PtyRun run_on_pty(const fs::path& dir, unsigned short rows, unsigned short columns, bool background,
                  const std::string& expected_end, const std::string& typed = "") {
  PtyRun run;
  const Pty pty(rows, columns);
  ::tcgetattr(pty.slave, &run.before);
  if (::write(pty.master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    ADD_FAILURE() << "typing failed";
  }
  // The terminal echoes typed keys in its own time: wait for the echo, so that the keys
  // are typed (and echoed) before the program starts, as a user's would be.
  std::string echo = typed;
  for (std::size_t at = echo.find('\n'); at != std::string::npos; at = echo.find('\n', at + 2)) {
    echo.replace(at, 1, "\r\n");
  }
  if (!read_until(pty.master, echo, run.shown)) {
    ADD_FAILURE() << "the typed keys were not echoed";
  }
  const pid_t pid = start_on_pty(pty, dir, background);
  if (!read_until(pty.master, expected_end, run.shown)) {
    ::kill(pid, SIGKILL);
  }
  run.status = exit_status_of(pid);
  ::tcgetattr(pty.slave, &run.after);
  ::fcntl(pty.slave, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t got; (got = ::read(pty.slave, buffer, sizeof buffer)) > 0;) {
    run.queued.append(buffer, static_cast<std::size_t>(got));
  }
  return run;
}

class PtyTest : public testing::Test {
 protected:
  void SetUp() override { fixture::write_small_corpus(dir.path()); }
  testkit::ScopedTempDir dir;
};

// A terminal that never answers the cursor query: the run makes a fresh bottom row for
// itself instead of writing over what is on the screen. One that reports no size is
// taken as 25 rows of 80 columns.
TEST_F(PtyTest, ATerminalThatDoesNotAnswerGetsAFreshBottomRowAndItsModesBack) {
  struct Case {
    unsigned short rows;
    unsigned short columns;
    int bottom_row;
  };
  for (const Case& c : {Case{10, 40, 10}, Case{0, 0, 25}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    const PtyRun run = run_on_pty(dir.path(), c.rows, c.columns, false, "\x1b[?25h", "ls -l\n");
    EXPECT_EQ(run.status, EXIT_COMPLETE);
    const std::string to_bottom = "\x1b[" + std::to_string(c.bottom_row) + ";1H";
    // The echo of the keys typed before the start, then the hidden cursor, the normal
    // colours, the unanswered question, a scroll at the bottom row, and the first line
    // on the fresh row.
    EXPECT_TRUE(run.shown.starts_with("ls -l\r\n\x1b[?25l\x1b[m\x1b[6n" + to_bottom +
                                      "\x1b"
                                      "DWorking on file GENES"))
        << testing::PrintToString(run.shown.substr(0, 60));
    EXPECT_TRUE(run.shown.ends_with("REVEL" + to_bottom +
                                    "\x1b"
                                    "D" +
                                    to_bottom + "\x1b[?25h"))
        << "the cursor is handed back below the last line, and shown";
    EXPECT_EQ(run.after.c_lflag & ECHO, run.before.c_lflag & ECHO) << "echo is back as it was";
    EXPECT_EQ(run.after.c_lflag & (ICANON | NOFLSH), run.before.c_lflag & (ICANON | NOFLSH));
    EXPECT_EQ(run.queued, "ls -l\n") << "the keys typed ahead are still there for the shell";
  }
}

// A background job does not take the terminal over (which would stop it): its lines go
// to standard error as a plain stream, and the terminal's modes are never touched.
TEST_F(PtyTest, ABackgroundJobWritesPlainLinesAndLeavesTheTerminalAlone) {
  const PtyRun run = run_on_pty(dir.path(), 10, 40, true, "Working on file REVEL\r\n");
  EXPECT_EQ(run.status, EXIT_COMPLETE);
  std::string expected = testkit::fixture::all_progress_lines();
  for (std::size_t at = expected.find('\n'); at != std::string::npos;
       at = expected.find('\n', at + 2)) {
    expected.replace(at, 1, "\r\n");  // the terminal's own output processing
  }
  EXPECT_EQ(run.shown, expected);
  EXPECT_EQ(std::memcmp(&run.after, &run.before, sizeof(termios)), 0);
}

// Everything the terminal at `fd` has to give at this moment.
std::string read_available(int fd) {
  std::string bytes;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, 0) == 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The interrupt key arrives while the run's progress line still waits for the terminal to
// be read, behind more than the terminal holds for its reader: the key stops the run,
// and throws away nothing that was sent before it.
TEST_F(PtyTest, TheInterruptKeyKeepsWhatTheRunHasSentToTheTerminal) {
  write_one_large_book(dir.path());
  const HeldSquash squash(dir.path());
  const Pty pty(10, 40);
  // Output the terminal has not shown yet, beyond what its reader side holds at once.
  constexpr std::size_t UNSHOWN = 8192;
  const std::string unshown(UNSHOWN, '.');
  ASSERT_EQ(::write(pty.slave, unshown.data(), unshown.size()),
            static_cast<ssize_t>(unshown.size()));
  const pid_t pid = start_on_pty(pty, dir.path());
  // Past its first progress line, held in the first book; nothing has been read yet.
  ASSERT_TRUE(squash.wait_for_lines());
  ASSERT_EQ(::write(pty.master, "\x03x\n", 3), 3) << "Ctrl+C, then a line";
  ASSERT_TRUE(wait_for_typed(pty.slave, 2)) << "the line is there, so the key was dealt with";
  const std::string shown = read_available(pty.master);
  EXPECT_TRUE(shown.starts_with(unshown));
  EXPECT_NE(shown.find("Working on file GENES"), std::string::npos)
      << "the progress line sent before the key is still on its way to the screen";
  int status = 0;
  squash.take_lines_while([&] { return ::waitpid(pid, &status, WNOHANG) != pid; });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == BREAK_EXIT_BASE + SIGINT) << status;
}

// Waits until the process `pid` runs the program and has its break handler in place.
bool wait_for_break_handler(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const auto ready = [&proc] {
    std::error_code ignored;
    if (!fs::equivalent(fs::read_symlink(proc + "/exe", ignored), SQUASH_BINARY, ignored)) {
      return false;
    }
    std::istringstream status(read_file(proc + "/status").value_or(""));
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigCgt:")) {
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        return ((caught >> (SIGINT - 1)) & 1U) != 0;
      }
    }
    return false;
  };
  return wait_until(ready, std::chrono::milliseconds(1));
}

// Waits until the terminal's output is stopped (by Ctrl+S): a write to it would wait.
bool wait_until_output_stopped(const Pty& pty) {
  const platform::UniqueFd probe(::open(::ttyname(pty.slave), O_WRONLY | O_NOCTTY | O_NONBLOCK));
  return wait_until([&probe] { return ::write(probe.get(), "#", 1) < 0 && errno == EAGAIN; },
                    std::chrono::milliseconds(1));
}

// A break that comes while the program is still taking the terminal over is for no run:
// the run that follows is complete.
TEST_F(PtyTest, ABreakBeforeTheTerminalIsTakenOverIsNotForTheRun) {
  const Pty pty(10, 40);
  // With the terminal's output stopped, the program waits in its first write to the
  // terminal, before its run begins.
  ASSERT_EQ(::write(pty.master, "\x13", 1), 1) << "Ctrl+S";
  ASSERT_TRUE(wait_until_output_stopped(pty));
  const pid_t pid = start_on_pty(pty, dir.path());
  ASSERT_TRUE(wait_for_break_handler(pid));
  ::kill(pid, SIGINT);
  ASSERT_EQ(::write(pty.master, "\x11", 1), 1) << "Ctrl+Q: output goes on";
  std::string shown;
  EXPECT_TRUE(read_until(pty.master, "\x1b[?25h", shown)) << "the run ends and shows the cursor";
  EXPECT_EQ(exit_status_of(pid), EXIT_COMPLETE);
  EXPECT_NE(shown.find("Working on file REVEL"), std::string::npos);
}

// Ctrl+C pressed in the middle of a run, on a real terminal: the run stops at the next
// progress line with no message and no "^C", and the terminal is as it was. The run is
// held in its first book (SQUASH takes nothing until the key has been dealt with), so
// the screen it leaves is known to the row.
TEST(ProgramTerminalTest, CtrlCStopsTheRunQuietlyAndLeavesNoMark) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const ScreenSize size{25, 80};
  const testkit::ScopedTempDir dir;
  write_one_large_book(dir.path());
  const HeldSquash squash(dir.path());
  // The shell keeps going after the interrupt (a trap, which the program does not
  // inherit), so that it can record the status and the modes.
  const std::string script = std::string("trap : INT\n") + "stty -g > modes-before\n'" +
                             SQUASH_BINARY + "'\n" + "echo $? > status\n" +
                             "stty -g > modes-after\n" + "exec sleep 60\n";
  const TmuxWindow window(dir.path(), size, script);
  ASSERT_TRUE(squash.wait_for_lines()) << "the run is in its first book";
  const std::string pane = window.pane_tty();
  const platform::UniqueFd terminal(::open(pane.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(terminal) << pane;
  window.send_keys("C-c");
  // A line typed after the key: once it waits in the terminal, the key has been dealt
  // with and the interrupt is the run's.
  window.send_keys("x Enter");
  ASSERT_TRUE(wait_for_typed(terminal.get(), 2));
  squash.take_lines_while([&] { return !fs::exists(dir.path() / "modes-after"); });
  ASSERT_TRUE(wait_for_file(dir.path() / "modes-after")) << "the run did not end";

  EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(BREAK_EXIT_BASE + SIGINT) + "\n");
  EXPECT_EQ(read_file(dir.path() / "modes-after"), read_file(dir.path() / "modes-before"));
  std::vector<std::string> expected_rows(static_cast<std::size_t>(size.rows));
  expected_rows[0] = "Working on file GENES";
  EXPECT_EQ(window.rows(), expected_rows) << "the first progress line, no mark, no message";
  EXPECT_EQ(window.cursor(), "1 0 1\n") << "the cursor shown at the start of the next row";
}

}  // namespace
}  // namespace squash::app
