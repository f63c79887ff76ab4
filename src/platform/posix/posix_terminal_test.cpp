#include "platform/posix/posix_terminal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "testkit/pty_harness.hpp"

namespace squash::platform {
namespace {

// Exit statuses of the child below, each for what it could not do.
constexpr int NO_TERMINAL = 10;
constexpr int NO_CONTROLLING_TERMINAL = 11;

// A child of its own session with `pty` as its controlling terminal and standard streams:
// takes the terminal over, gathers a move and a text without flushing them, makes
// `signal` wait for the terminal's next look (it is held meanwhile), and looks, as a draw
// does first. Its process group is orphaned, so a stop is noted and acted on, but the
// host does not stop the process.
pid_t start_gathering_child(const testkit::Pty& pty, int signal) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    return pid;
  }
  ::setsid();
  if (::ioctl(pty.slave, TIOCSCTTY, 0) != 0) {
    ::_exit(NO_CONTROLLING_TERMINAL);
  }
  ::dup2(pty.slave, STDIN_FILENO);
  ::dup2(pty.slave, STDOUT_FILENO);
  ::dup2(pty.slave, STDERR_FILENO);
  ::close_range(STDERR_FILENO + 1, ~0U, 0);
  {
    const std::unique_ptr<PosixTerminal> terminal = PosixTerminal::open_controlling();
    if (!terminal) {
      ::_exit(NO_TERMINAL);
    }
    terminal->watch_signals([] { return false; });
    terminal->set_run_modes();
    terminal->move_to({3, 1});
    terminal->put_text("gathered text");
    ::kill(::getpid(), signal);
    static_cast<void>(terminal->reclaim());
  }
  ::_exit(0);
}

// What was drawn and not yet flushed is on the screen before the terminal is handed back
// at a stop, and before it is asked where its cursor stands (after a resize, and again
// after the stop): the shell's lines and the answer come below it, never over it.
TEST(PosixTerminalTest, WhatWasGatheredGoesOutBeforeAHandBackOrACursorQuestion) {
  const std::string cursor_question = "\x1b[6n";
  struct Case {
    std::string name;
    int signal;
    std::string after;  // what must come after the gathered text
  };
  const Case cases[] = {
      {"a stop hands the terminal back", SIGTSTP, "\x1b[?25h"},
      {"a resize asks where the cursor stands", SIGWINCH, cursor_question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::Pty pty(24, 80);
    const pid_t child = start_gathering_child(pty, c.signal);
    std::string shown;
    if (!testkit::read_until_found(pty.master, cursor_question, shown)) {
      // A child that never asks (stopped, or hung) is ended, so that the wait below ends.
      ::kill(child, SIGKILL);
      static_cast<void>(testkit::exit_status_of(child));
      FAIL() << "no cursor question came: " << shown;
    }
    const std::string answer = "\x1b[5;1R";
    ASSERT_EQ(::write(pty.master, answer.data(), answer.size()),
              static_cast<ssize_t>(answer.size()));
    EXPECT_EQ(testkit::exit_status_of(child), 0);
    const std::size_t gathered = shown.find("\x1b[3;1Hgathered text");
    ASSERT_NE(gathered, std::string::npos) << "the gathered operations went out: " << shown;
    EXPECT_LT(gathered, shown.find(c.after)) << shown;
  }
}

}  // namespace
}  // namespace squash::platform
