// The terminal's signals as the run meets them in the main flow, on a pseudo-terminal of
// the test's own with the run as a shell's foreground job: a stop, a kill and a continue
// at known points of the run (during the cursor question, between two books, in a draw
// that waits), a resize, and a terminal that does not answer. Each leaves the terminal
// with the modes it had before the run.

#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>

#include "app/program.hpp"
#include "testkit/child_process.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/pty_job.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"

namespace squash::app {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

constexpr unsigned short ROWS = 25;
constexpr unsigned short COLUMNS = 80;
const std::string TAKE_OVER = "\x1b[?25l";

// The large first book written into `dir`, which is given back.
const fs::path& with_a_large_book(const ScopedTempDir& dir) {
  write_one_large_book(dir.path());
  return dir.path();
}

// A run held inside its large first book (SQUASH takes nothing until the test lets it),
// on a terminal that answers the cursor question when `answers`.
struct HeldJob {
  explicit HeldJob(bool answers)
      : squash(with_a_large_book(dir)), run(SQUASH_BINARY, dir.path(), ROWS, COLUMNS, answers) {}
  // Whether the run got there: its first question asked, its first lines in SQUASH.
  bool held() {
    return run.pump_until([&] { return run.questions() == 1; }) && squash.wait_for_lines();
  }

  ScopedTempDir dir;
  HeldSquash squash;
  PtyJob run;
};

// Stops the run held by `squash`: the stop is acted on where it draws next, so the run is
// let go on until then.
void stop_at_the_next_draw(HeldSquash& squash, PtyJob& run) {
  ::kill(run.job(), SIGTSTP);
  squash.take_lines_while([&] {
    run.pump();
    return !run.stopped();
  });
}

// Lets the run held by `squash` go on to its end, answering the terminal meanwhile.
void release_to_the_end(HeldSquash& squash, PtyJob& run) {
  squash.take_lines_while([&] {
    run.pump();
    const char state = process_state(run.job());
    return state != 'Z' && state != '?';
  });
}

// A second stop before the run has drawn again since the first (here while it waits for
// the answer to the cursor question it asks at the continue): the cursor is only shown
// where the shell left it, never moved back to where the console stood before the first
// stop, over the shell's lines.
TEST(TerminalSignalsTest, ASecondStopBeforeTheRunDrawsAgainLeavesTheCursorWhereTheShellPutIt) {
  HeldJob job(true);
  ASSERT_TRUE(job.held()) << "held in GENES";
  HeldSquash& squash = job.squash;
  PtyJob& run = job.run;
  stop_at_the_next_draw(squash, run);
  ASSERT_TRUE(run.stopped()) << "stopped at the next draw";
  run.answer_questions(false);
  ::kill(run.job(), SIGCONT);
  ASSERT_TRUE(run.pump_until([&] { return run.questions() == 2; })) << "asked again";
  const std::size_t after_question = run.shown().size();
  ::kill(run.job(), SIGTSTP);
  ASSERT_TRUE(run.pump_until([&] { return run.stopped(); })) << "stopped again";
  run.pump();  // what it wrote before it stopped, read after the look that found it stopped
  const std::string handed_back = run.shown().substr(after_question);
  EXPECT_FALSE(std::regex_search(handed_back, std::regex("\x1b\\[[0-9]+;[0-9]+H")))
      << "no cursor move at the second stop: " << ::testing::PrintToString(handed_back);
  EXPECT_NE(handed_back.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
  run.answer_questions(true);
  ::kill(run.job(), SIGCONT);
  release_to_the_end(squash, run);
  EXPECT_EQ(run.end_status(), EXIT_COMPLETE);
}

// A stop while the run waits for the cursor answer, then a kill and a continue, as `kill
// %1` does on a stopped job: the terminal has its modes back while the job is stopped, and
// keeps them as the run ends by the signal.
TEST(TerminalSignalsTest, AStopDuringTheCursorQuestionThenAKillLeavesTheModesAsTheyWere) {
  const ScopedTempDir dir;
  fixture::write_small_corpus(dir.path());
  PtyJob run(SQUASH_BINARY, dir.path(), ROWS, COLUMNS, false);
  ASSERT_TRUE(run.pump_until([&] { return run.questions() == 1; })) << "the question is asked";
  ::kill(run.job(), SIGTSTP);
  ASSERT_TRUE(run.pump_until([&] { return run.stopped(); })) << "the job stops";
  EXPECT_EQ(run_relevant_modes(run.modes()), run_relevant_modes(run.modes_before()))
      << "the modes found, while the job is stopped";
  ::kill(run.job(), SIGTERM);
  ::kill(run.job(), SIGCONT);
  EXPECT_EQ(run.end_status(), BREAK_EXIT_BASE + SIGTERM);
  EXPECT_EQ(run_relevant_modes(run.modes()), run_relevant_modes(run.modes_before()))
      << "the modes found, after the run";
}

// A resize is answered by one question at the next draw, and no more; a terminal that
// never answered is never asked again, resized or not.
TEST(TerminalSignalsTest, AResizeAsksTheCursorOnceAndATerminalThatNeverAnsweredIsNotAskedAgain) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "a terminal that answers" : "a terminal that never answers");
    HeldJob job(answers);
    ASSERT_TRUE(job.held()) << "held in GENES";
    HeldSquash& squash = job.squash;
    PtyJob& run = job.run;
    const winsize smaller{ROWS - 5, COLUMNS - 10, 0, 0};
    ::ioctl(run.pty().master, TIOCSWINSZ, &smaller);
    release_to_the_end(squash, run);
    EXPECT_EQ(run.end_status(), EXIT_COMPLETE);
    EXPECT_EQ(run.questions(), answers ? 2 : 1);
  }
}

// A stop between two books, then a kill and a continue: the run ends as a break without
// taking the terminal over again.
TEST(TerminalSignalsTest, AJobContinuedWithABreakPendingNeverTakesTheTerminalAgain) {
  HeldJob job(true);
  ASSERT_TRUE(job.held()) << "held in GENES";
  HeldSquash& squash = job.squash;
  PtyJob& run = job.run;
  stop_at_the_next_draw(squash, run);
  ASSERT_TRUE(run.stopped());
  const std::size_t stopped_at = run.shown().size();
  ::kill(run.job(), SIGTERM);
  ::kill(run.job(), SIGCONT);
  release_to_the_end(squash, run);
  EXPECT_EQ(run.end_status(), BREAK_EXIT_BASE + SIGTERM) << testing::PrintToString(run.shown());
  EXPECT_EQ(run.shown().find(TAKE_OVER, stopped_at), std::string::npos)
      << "taken over again after the stop, at " << stopped_at << ": "
      << testing::PrintToString(run.shown());
  EXPECT_EQ(run_relevant_modes(run.modes()), run_relevant_modes(run.modes_before()));
}

// Keys typed during the run, then Ctrl+C: the keys typed ahead of the break are thrown
// away, never left for the shell to read.
TEST(TerminalSignalsTest, KeysTypedDuringARunThenABreakNeverReachTheShell) {
  HeldJob job(true);
  ASSERT_TRUE(job.held()) << "held in GENES";
  HeldSquash& squash = job.squash;
  PtyJob& run = job.run;
  const std::string typed = "rm -rf typed-ahead\n";
  ASSERT_EQ(::write(run.pty().master, typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(wait_until([&] { return typed_waiting(run.pty().slave) > 0; })) << "typed";
  ::kill(run.job(), SIGINT);
  release_to_the_end(squash, run);
  EXPECT_EQ(run.end_status(), BREAK_EXIT_BASE + SIGINT);
  EXPECT_EQ(read_queued(run.pty()), "") << "the typed keys were left for the shell";
}

// A stop while a draw waits on a terminal whose output is stopped (Ctrl+S): what the
// draw had left is dropped, not drawn over the shell's lines once the job goes on; the
// next draw asks where the cursor now stands first.
TEST(TerminalSignalsTest, ADrawCutByAStopIsDroppedAndTheNextOneAsksWhereTheCursorStands) {
  HeldJob job(true);
  ASSERT_TRUE(job.held()) << "held in GENES";
  HeldSquash& squash = job.squash;
  PtyJob& run = job.run;
  const std::string whole_run =
      clean_run_of({{"GENES", read_file(job.dir.path() / "GENES").value()}}).squash;
  const std::size_t first_book = whole_run.find("EXODUS\r\n");
  run.pump();
  const char stop_output = '\x13';  // Ctrl+S
  ASSERT_EQ(::write(run.pty().master, &stop_output, 1), 1);
  ASSERT_TRUE(wait_until_output_stopped(run.pty()));
  squash.take_lines_while([&] { return squash.taken().size() < first_book; });
  ASSERT_TRUE(wait_until_asleep(run.job())) << "the draw of EXODU's line waits";
  ::kill(run.job(), SIGTSTP);
  ASSERT_TRUE(wait_until([&] { return run.stopped(); })) << "the job stops";
  const char start_output = '\x11';  // Ctrl+Q
  ASSERT_EQ(::write(run.pty().master, &start_output, 1), 1);
  ASSERT_TRUE(wait_until_output_flows(run.pty()));
  run.pump();
  const std::size_t stopped_at = run.shown().size();
  ::kill(run.job(), SIGCONT);
  release_to_the_end(squash, run);
  EXPECT_EQ(run.end_status(), EXIT_COMPLETE);
  const std::size_t question = run.shown().find("\x1b[6n", stopped_at);
  const std::size_t line = run.shown().find(PROGRESS_START, stopped_at);
  ASSERT_NE(line, std::string::npos);
  std::string escaped;
  for (const char byte : run.shown()) {
    escaped += byte == '\x1b' ? std::string("<ESC>") : std::string(1, byte);
  }
  EXPECT_LT(question, line) << "the draw cut by the stop went on, from " << stopped_at << ": "
                            << escaped;
  EXPECT_EQ(run_relevant_modes(run.modes()), run_relevant_modes(run.modes_before()));
}

}  // namespace
}  // namespace squash::app
