// The built program on a pseudo-terminal of the test's own that stalls or answers late:
// a terminal whose output is stopped (Ctrl+S) while the run waits to draw on it, a break
// while the terminal is taken over, a terminal that says it is dumb, and the answer to
// the cursor question that comes slowly, or during a signal.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/program.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/pty_harness.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace testkit;

// The bits of the terminal's local modes that a run changes while it has the terminal.
constexpr tcflag_t RUN_MODE_BITS = ECHO | ICANON | NOFLSH;

tcflag_t run_mode_bits_of(int fd) {
  termios modes{};
  ::tcgetattr(fd, &modes);
  return modes.c_lflag & RUN_MODE_BITS;
}

// Waits for the run `pid` to end, which it must do by `signal`.
void expect_ended_by(pid_t pid, int signal) {
  ASSERT_TRUE(wait_until_ended_or_stopped(pid)) << "the run ends";
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
}

// The lines with LF as the terminal shows them, CR LF.
std::string as_shown(std::string lines) {
  for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 2)) {
    lines.replace(at, 1, "\r\n");
  }
  return lines;
}

// A break signal while the program waits for a stopped terminal to take the bytes that
// take it over: the run ends before it starts, by the signal, with nothing touched and the
// modes as they were.
TEST(StalledTerminalTest, ABreakWhileTheTakeOverWaitsEndsTheRunBeforeItStarts) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    const ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    const Pty pty(10, 40);
    const tcflag_t before = run_mode_bits_of(pty.slave);
    ASSERT_EQ(::write(pty.master, "\x13", 1), 1) << "Ctrl+S";
    ASSERT_TRUE(wait_until_output_stopped(pty));
    const pid_t pid = start_on_pty(SQUASH_BINARY, pty, dir.path());
    // Its terminal signals are watched once the break request has been cleared: from
    // here a break is the run's.
    ASSERT_TRUE(wait_until_catching(pid, SQUASH_BINARY, SIGWINCH));
    ::kill(pid, signal);
    expect_ended_by(pid, signal);
    EXPECT_EQ(run_mode_bits_of(pty.slave), before) << "the modes are put back";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "SQUASH")) << "the run never started";
    ASSERT_EQ(::write(pty.master, "\x11", 1), 1) << "Ctrl+Q: output goes on";
    EXPECT_EQ(read_available(pty.master).find(PROGRESS_START), std::string::npos);
  }
}

// A break signal, or SIGQUIT, while the run waits to draw its second progress line on a
// terminal whose output was stopped while the run was in its first book: the wait is
// given up, the modes are put back at once, and the process ends by the signal with the
// first book whole in SQUASH. (A stop is tried under a shell's job control, with the
// held runs in tmux: a process of its own session, as here, is never stopped by one.)
TEST(StalledTerminalTest, ABreakOrQuitWhileAProgressLineWaitsOnAStoppedTerminalEndsTheRun) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    const ScopedTempDir dir;
    write_one_large_book(dir.path());
    const std::string whole_run =
        clean_run_of({{"GENES", read_file(dir.path() / "GENES").value()}}).squash;
    const std::string first_book = whole_run.substr(0, whole_run.find("EXODUS\r\n"));
    HeldSquash squash(dir.path());
    const Pty pty(10, 40);
    const tcflag_t before = run_mode_bits_of(pty.slave);
    const pid_t pid = start_on_pty(SQUASH_BINARY, pty, dir.path());
    ASSERT_TRUE(squash.wait_for_lines()) << "the run is in its first book, its line drawn";
    ASSERT_EQ(::write(pty.master, "\x13", 1), 1) << "Ctrl+S";
    ASSERT_TRUE(wait_until_output_stopped(pty));
    // The first book goes to SQUASH whole before the second book's line is drawn; then
    // the run sleeps only where it waits for the terminal.
    squash.take_lines_while([&] { return squash.taken().size() < first_book.size(); });
    ASSERT_EQ(squash.taken(), first_book);
    ASSERT_TRUE(wait_until_asleep(pid)) << "the run waits to draw";
    ::kill(pid, signal);
    expect_ended_by(pid, signal);
    EXPECT_EQ(run_mode_bits_of(pty.slave), before) << "the modes are put back";
    squash.take_available();
    EXPECT_EQ(squash.taken(), first_book) << "SQUASH holds the books before the wait, whole";
    ASSERT_EQ(::write(pty.master, "\x11", 1), 1) << "Ctrl+Q";
    EXPECT_EQ(read_available(pty.master).find("EXODU"), std::string::npos)
        << "the line that waited is given up";
  }
}

// TERM unset, empty or "dumb" (an editor's shell buffer): the plain lines, with no
// escape sequence and no question, and the terminal's modes never touched.
TEST(StalledTerminalTest, ADumbTerminalGetsThePlainLines) {
  for (const char* term : {static_cast<const char*>(nullptr), "", "dumb"}) {
    SCOPED_TRACE(term == nullptr ? "TERM unset" : std::string("TERM=") + term);
    const ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    const PtyRun run = run_on_pty(SQUASH_BINARY, dir.path(), 10, 40, false,
                                  progress_line("REVEL") + "\r\n", "", term);
    EXPECT_EQ(run.status, EXIT_COMPLETE);
    EXPECT_EQ(run.shown, as_shown(fixture::all_progress_lines()));
    EXPECT_TRUE(same_modes(run.after, run.before));
  }
}

// A run on a pseudo-terminal of the test's own that has just asked where the cursor is.
class CursorAnswerTest : public testing::Test {
 protected:
  // Starts the run over `books` (written into the directory) and waits for its question.
  void start(void (*books)(const std::filesystem::path&)) {
    books(dir.path());
    pid = start_on_pty(SQUASH_BINARY, pty, dir.path());
    ASSERT_TRUE(read_until_found(pty.master, "\x1b[6n", shown)) << "no question";
  }
  // Types `keys` on the terminal, as the terminal itself or the user does.
  void type(const std::string& keys) {
    ASSERT_EQ(::write(pty.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  const ScopedTempDir dir;
  const Pty pty{10, 40};
  pid_t pid = -1;
  std::string shown;  // what the run sent to the terminal
};

// Over a slow link the answer comes late, but within the wait: it is taken, and the run
// starts where it says; nothing of the answer is left for the shell.
TEST_F(CursorAnswerTest, AnAnswerThatComesLateButWithinTheWaitIsTaken) {
  start(fixture::write_small_corpus);
  // A round trip of 400 ms, longer than terminals usually take and well within the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  type("\x1b[4;7R");
  ASSERT_TRUE(read_until(pty.master, "\x1b[?25h", shown));
  EXPECT_EQ(exit_status_of(pid), EXIT_COMPLETE);
  EXPECT_NE(shown.find("\x1b[6n\x1b[4;7H" + progress_line("GENES")), std::string::npos)
      << "the first line where the answer said";
  EXPECT_EQ(read_queued(pty), "") << "nothing of the answer is left for the shell";
}

// The answer comes after the wait, while the run goes on: it is taken out of the typed
// keys when the terminal is handed back, and the keys typed with it stay queued.
TEST_F(CursorAnswerTest, AnAnswerThatComesAfterTheWaitNeverReachesTheShell) {
  HeldSquash squash(dir.path());
  start(write_one_large_book);
  ASSERT_TRUE(read_until_found(pty.master, progress_line("GENES"), shown)) << "the wait is over";
  ASSERT_TRUE(squash.wait_for_lines());
  const std::string late = "\x1b[4;7Rls\n";
  type(late);
  ASSERT_TRUE(wait_for_typed(pty.slave, static_cast<int>(late.size())));
  int status = 0;
  squash.take_lines_while([&] {
    shown += read_available(pty.master);
    return ::waitpid(pid, &status, WNOHANG) != pid;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EXIT_COMPLETE) << status;
  EXPECT_EQ(read_queued(pty), "ls\n") << "the typed line stays, the late answer goes";
}

// A signal that comes while the program waits for the answer is no answer: the wait goes
// on, and the answer that follows is taken.
TEST_F(CursorAnswerTest, ASignalDuringTheWaitIsNoAnswer) {
  start(fixture::write_small_corpus);
  ASSERT_TRUE(wait_until_asleep(pid)) << "the program waits for the answer";
  ::kill(pid, SIGCONT);  // handled, and harmless while the process runs
  ASSERT_TRUE(wait_until_delivered(pid, SIGCONT));
  type("\x1b[3;5R");
  ASSERT_TRUE(read_until(pty.master, "\x1b[?25h", shown));
  EXPECT_EQ(exit_status_of(pid), EXIT_COMPLETE);
  EXPECT_NE(shown.find("\x1b[6n\x1b[3;5H" + progress_line("GENES")), std::string::npos)
      << testing::PrintToString(shown.substr(0, 80));
}

}  // namespace
}  // namespace squash::app
