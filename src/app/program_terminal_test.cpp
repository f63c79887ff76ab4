// The built program on a real terminal emulator (tmux): what stands in each row, where
// the cursor is left, and that the terminal's modes come back as they were, compared
// with what the screen model says for the same size and start position.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/failure_message.hpp"
#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "output/screen_console.hpp"
#include "platform/posix/posix_unique_fd.hpp"
#include "samples/sample_books.hpp"
#include "testkit/child_process.hpp"
#include "testkit/held_open_fs.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/pty_harness.hpp"
#include "testkit/screen_grid.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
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
    const std::string script = paint_before + "stty -g > modes-before\n" +
                               shell_quoted(SQUASH_BINARY) +
                               (c.redirect_output ? " > out.txt" : "") + "\n" +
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
        show_failure_message(
            console, RunError{RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT, nullptr, 2'621'400},
            c.too_large_book);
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
    const PtyRun run =
        run_on_pty(SQUASH_BINARY, dir.path(), c.rows, c.columns, false, "\x1b[?25h", "ls -l\n");
    EXPECT_EQ(run.status, EXIT_COMPLETE);
    const std::string to_bottom = "\x1b[" + std::to_string(c.bottom_row) + ";1H";
    // The echo of the keys typed before the start, then the hidden cursor, the normal
    // colours, the unanswered question, a scroll at the bottom row, and the first line
    // on the fresh row.
    EXPECT_TRUE(run.shown.starts_with("ls -l\r\n\x1b[?25l\x1b[m\x1b[6n" + to_bottom +
                                      "\x1b"
                                      "D" +
                                      progress_line("GENES")))
        << testing::PrintToString(run.shown.substr(0, 60));
    EXPECT_TRUE(run.shown.ends_with(progress_line("REVEL")
                                        .append(to_bottom)
                                        .append("\x1b"
                                                "D")
                                        .append(to_bottom)
                                        .append("\x1b[?25h")))
        << "the cursor is handed back below the last line, and shown";
    EXPECT_EQ(run.after.c_lflag & ECHO, run.before.c_lflag & ECHO) << "echo is back as it was";
    EXPECT_EQ(run.after.c_lflag & (ICANON | NOFLSH), run.before.c_lflag & (ICANON | NOFLSH));
    EXPECT_EQ(run.queued, "ls -l\n") << "the keys typed ahead are still there for the shell";
  }
}

// A background job does not take the terminal over (which would stop it): its lines go
// to standard error as a plain stream, and the terminal's modes are never touched.
TEST_F(PtyTest, ABackgroundJobWritesPlainLinesAndLeavesTheTerminalAlone) {
  const PtyRun run =
      run_on_pty(SQUASH_BINARY, dir.path(), 10, 40, true, progress_line("REVEL") + "\r\n");
  EXPECT_EQ(run.status, EXIT_COMPLETE);
  std::string expected = testkit::fixture::all_progress_lines();
  for (std::size_t at = expected.find('\n'); at != std::string::npos;
       at = expected.find('\n', at + 2)) {
    expected.replace(at, 1, "\r\n");  // the terminal's own output processing
  }
  EXPECT_EQ(run.shown, expected);
  EXPECT_TRUE(same_modes(run.after, run.before));
}

// The interrupt key arrives while the run's progress line still waits for the terminal to
// be read, behind more than the terminal holds for its reader: the key stops the run,
// and throws away nothing that was sent before it.
TEST_F(PtyTest, TheInterruptKeyKeepsWhatTheRunHasSentToTheTerminal) {
  write_one_large_book(dir.path());
  HeldSquash squash(dir.path());
  const Pty pty(10, 40);
  // Output the terminal has not shown yet, beyond what its reader side holds at once.
  constexpr std::size_t UNSHOWN = 8192;
  const std::string unshown(UNSHOWN, '.');
  ASSERT_EQ(::write(pty.slave, unshown.data(), unshown.size()),
            static_cast<ssize_t>(unshown.size()));
  const pid_t pid = start_on_pty(SQUASH_BINARY, pty, dir.path());
  // Past its first progress line, held in the first book; nothing has been read yet.
  ASSERT_TRUE(squash.wait_for_lines());
  ASSERT_EQ(::write(pty.master, "\x03x\n", 3), 3) << "Ctrl+C, then a line";
  ASSERT_TRUE(wait_for_typed(pty.slave, 2)) << "the line is there, so the key was dealt with";
  const std::string shown = read_available(pty.master);
  EXPECT_TRUE(shown.starts_with(unshown));
  EXPECT_NE(shown.find(progress_line("GENES")), std::string::npos)
      << "the progress line sent before the key is still on its way to the screen";
  int status = 0;
  squash.take_lines_while([&] { return ::waitpid(pid, &status, WNOHANG) != pid; });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
}

// -o - into a terminal that nobody reads: standard output is a device, so the screen is
// taken over as ever, and the write to it waits. A break then ends the run at once, in
// the write, and throws the keys typed meanwhile away first, as any break does: the shell
// reads none of them.
TEST_F(PtyTest, ABreakThatEndsAWaitingWriteThrowsTheTypedKeysAway) {
  write_one_large_book(dir.path());
  const Pty pty(10, 40);
  const Pty unread(10, 40);
  const pid_t pid =
      start_on_pty(SQUASH_BINARY, pty, dir.path(), false, "xterm", {"-o", "-"}, unread.slave);
  // However the test ends, the run is not left waiting on a terminal nobody reads.
  struct EndedAtLast {
    explicit EndedAtLast(pid_t run) : pid(run) {}
    pid_t pid;
    bool waited = false;
    EndedAtLast(const EndedAtLast&) = delete;
    EndedAtLast& operator=(const EndedAtLast&) = delete;
    ~EndedAtLast() {
      if (!waited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } run{pid};
  std::string shown;
  EXPECT_TRUE(read_until_found(pty.master, progress_line("GENES"), shown)) << shown;
  ASSERT_TRUE(wait_until_in_call(pid, SYS_write)) << "the write to standard output waits";
  const std::string typed = "rm -rf typed-ahead\n";
  ASSERT_EQ(::write(pty.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(wait_for_typed(pty.slave, static_cast<int>(typed.size()))) << "typed";
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_TRUE(wait_until_ended_or_stopped(pid)) << "the break did not end the write";
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.waited = true;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(read_queued(pty), "") << "the typed keys were left for the shell";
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
  HeldSquash squash(dir.path());
  // The shell keeps going after the interrupt (a trap, which the program does not
  // inherit), so that it can record the status and the modes.
  const std::string script = std::string("trap : INT\n") + "stty -g > modes-before\n" +
                             shell_quoted(SQUASH_BINARY) + "\n" + "echo $? > status\n" +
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
  expected_rows[0] = progress_line("GENES");
  EXPECT_EQ(window.rows(), expected_rows) << "the first progress line, no mark, no message";
  EXPECT_EQ(window.cursor(), "1 0 1\n") << "the cursor shown at the start of the next row";
}

// A book on a slow medium (its open held, as a disc's drive or a server takes its time),
// after two books converted within a batch's time: the second book's line, held for its
// batch, is shown while the run waits on the third, not when the wait ends.
TEST(ProgramTerminalTest, TheLineBeforeABookWhoseOpenWaitsShowsWhileItWaits) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const testkit::ScopedTempDir dir;
  const fs::path books = dir.path() / "books";
  fs::create_directory(books);
  testkit::HeldOpenFs served(books, "LEVIT", "FOLDER", {"GENES", "EXODU"});
  if (!served.ready()) {
    GTEST_SKIP() << served.why_not();
  }
  const std::string script =
      shell_quoted(SQUASH_BINARY) + " -o out.txt books\n" + "exec sleep 60\n";
  const TmuxWindow window(dir.path(), {25, 80}, script);
  const bool waiting = wait_until([&] {
    const std::vector<std::string> opened = served.opened();
    return std::find(opened.begin(), opened.end(), "LEVIT") != opened.end();
  });
  const bool shown = waiting && wait_until([&] {
                       const std::vector<std::string> rows = window.rows();
                       return rows.size() > 1 && rows[1] == progress_line("EXODU");
                     });
  const std::vector<std::string> rows = window.rows();
  served.release();
  ASSERT_TRUE(waiting) << "the run never reached LEVIT";
  EXPECT_TRUE(shown) << "rows: " << ::testing::PrintToString(rows);
  EXPECT_EQ(rows.at(0), progress_line("GENES"));
}

// The sample set's books written into `dir`, and given back by their keys.
std::map<std::string, std::string> write_sample_set(const fs::path& dir) {
  std::map<std::string, std::string> corpus;
  int book = 0;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    corpus[std::string(row.file_key)] = samples::sample_book(++book, {});
    write_file(dir / row.file_key, corpus[std::string(row.file_key)]);
  }
  return corpus;
}

// A pipeline's reader shares the terminal: with the conversion going to it (-o - into a
// pipe), the run does not take the terminal over, so that every line the reader prints
// stands whole on the screen, and the terminal's modes are never changed. The progress
// lines go as plain lines on standard error, between the reader's.
TEST(ProgramTerminalTest, APipelinesReaderKeepsEveryLineItPrintsWhole) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const testkit::ScopedTempDir dir;
  // Books of the sample set's size, so that the run still draws when the reader is done.
  const std::map<std::string, std::string> corpus = write_sample_set(dir.path());
  const ScreenSize size{25, 80};
  const std::string script = std::string("stty -g > modes-before\n") + shell_quoted(SQUASH_BINARY) +
                             " -o - . | head -n 3\n" + "echo the shell goes on\n" +
                             "stty -g > modes-after\n" + "exec sleep 60\n";
  const TmuxWindow window(dir.path(), size, script);
  ASSERT_TRUE(wait_for_file(dir.path() / "modes-after")) << "the pipeline did not end";

  // The reader's three lines, as the model of the rules writes them and a terminal shows
  // them (their CR moves the cursor back to the line's start, where it stands already; a
  // tab moves it to the next of the stops eight columns apart), and what the shell wrote
  // after the pipeline: each on a row of its own, whole.
  constexpr std::size_t TAB_STOPS = 8;
  std::istringstream squash(clean_run_of(corpus).squash);
  std::vector<std::string> printed;
  for (std::string line; printed.size() < 3 && std::getline(squash, line);) {
    std::string shown;
    for (const char c : line.substr(0, line.find('\r'))) {
      if (c == '\t') {
        shown.append(TAB_STOPS - shown.size() % TAB_STOPS, ' ');
      } else {
        shown += c;
      }
    }
    printed.push_back(shown.substr(0, shown.find_last_not_of(' ') + 1));
  }
  printed.emplace_back("the shell goes on");
  const std::vector<std::string> rows = window.history();
  for (const std::string& line : printed) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), line), rows.end())
        << "not whole on the screen: " << line;
  }
  EXPECT_NE(std::find(rows.begin(), rows.end(), progress_line("GENES")), rows.end());
  EXPECT_EQ(read_file(dir.path() / "modes-after"), read_file(dir.path() / "modes-before"));
}

// A reader that prints only some lines (grep) keeps every one of them whole on the screen.
TEST(ProgramTerminalTest, APipelinesGrepKeepsEveryLineItPrintsWhole) {
  if (!command_available("tmux") || !command_available("bash")) {
    GTEST_SKIP() << "tmux and bash are needed";
  }
  const testkit::ScopedTempDir dir;
  const std::map<std::string, std::string> corpus = write_sample_set(dir.path());
  // The lines grep prints, as the model of the rules writes SQUASH.
  const std::string word = "quaka";
  std::vector<std::string> matching;
  std::istringstream squash(clean_run_of(corpus).squash);
  for (std::string line; std::getline(squash, line);) {
    line = line.substr(0, line.find('\r'));
    // A line of printable ASCII is shown as it is, a cell a byte.
    const bool plain =
        std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    if (line.find(word) != std::string::npos && plain) {
      matching.push_back(line);
    }
  }
  ASSERT_FALSE(matching.empty());
  const ScreenSize size{25, 80};
  const std::string script = "exec bash -c " +
                             shell_quoted(shell_quoted(SQUASH_BINARY) + " -o - . | grep -a " +
                                          word + "; echo grep done > grep-done; exec sleep 60") +
                             "\n";
  {
    const TmuxWindow window(dir.path(), size, script);
    ASSERT_TRUE(wait_for_file(dir.path() / "grep-done"));
    const std::vector<std::string> rows = window.history();
    for (const std::string& line : matching) {
      EXPECT_NE(std::find(rows.begin(), rows.end(), line), rows.end())
          << "not whole on the screen: " << ::testing::PrintToString(line);
    }
  }
}

// A name in any script is drawn as written, a character a cell (a Japanese one two, never
// cut at the right edge), in the terminal's own set: in the C locale one '?' a character.
// A name holding an escape and a byte that starts no character stays quoted, so that
// nothing in it moves the cursor.
TEST(ProgramTerminalTest, NamesInAnyScriptAreDrawnCharacterByCharacter) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const std::string scripts = "Déjà/Россия/日本語/x.txt";
  const std::string escaped = std::string("nope\x1b[2J\xff/x.txt");
  struct Case {
    std::string name;
    ScreenSize size;
    std::string locale;
    std::string output;  // -o's FILE, in no folder that exists
    std::string shown;   // how the message names it
  };
  const Case cases[] = {
      {"UTF-8, 80 columns", {25, 80}, "C.UTF-8", scripts, "'" + scripts + "'"},
      {"UTF-8, 24 columns: wrapped, a wide character at the edge",
       {12, 24},
       "C.UTF-8",
       scripts,
       "'" + scripts + "'"},
      {"UTF-8, 25 columns", {12, 25}, "C.UTF-8", scripts, "'" + scripts + "'"},
      {"the C locale: one '?' a character", {25, 80}, "C", scripts, "'" + scripts + "'"},
      {"an escape and a byte of no character stay quoted",
       {25, 80},
       "C.UTF-8",
       escaped,
       "'nope'$'\\033''[2J'$'\\377''/x.txt'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    const std::string script = "LC_ALL=" + c.locale + " " + shell_quoted(SQUASH_BINARY) + " -o " +
                               shell_quoted(c.output) + "\necho $? > status\nexec sleep 60\n";
    const TmuxWindow window(dir.path(), c.size, script);
    ASSERT_TRUE(wait_for_file(dir.path() / "status")) << "the run did not end";

    testkit::ScreenGrid model(c.size);
    model.ascii_only = c.locale == "C";
    output::ScreenConsole console(c.size, {1, 1}, model);
    show_failure_message(
        console, RunError{FILE_NOT_FOUND, STEP_OPEN_SQUASH, "No such file or directory"}, c.output);
    // The hand-back: the start of the next line, unless the cursor stands at one.
    if (!console.screen().wrap_pending() && console.screen().cursor().column != 1) {
      console.end_line();
    }
    const ScreenPosition end = console.screen().cursor();
    if (!model.ascii_only) {
      EXPECT_EQ(model.rows()[1].substr(0, 8 + c.shown.size() / 2),
                ("squash: " + c.shown).substr(0, 8 + c.shown.size() / 2));
    }

    EXPECT_EQ(window.rows(), model.rows());
    EXPECT_EQ(window.cursor(),
              std::to_string(end.row - 1) + " " + std::to_string(end.column - 1) + " 1\n");
    EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(FILE_NOT_FOUND) + "\n");
  }
}

}  // namespace
}  // namespace squash::app
