// The built program under an interactive shell with job control, in tmux: Ctrl+Z with
// fg or bg, a stopped job killed, Ctrl+\, standard error sent to a file, and the
// prompt after a run error. The run is held inside its first book (SQUASH takes nothing
// until the test lets it), so that every key lands in the middle of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "testkit/child_process.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

const ScreenSize WINDOW{25, 80};

// The last row that holds anything.
std::string last_row(const std::vector<std::string>& rows) {
  const auto found =
      std::find_if(rows.rbegin(), rows.rend(), [](const std::string& row) { return !row.empty(); });
  return found == rows.rend() ? std::string() : *found;
}

bool has_row(const std::vector<std::string>& rows, const std::string& wanted) {
  return std::find(rows.begin(), rows.end(), wanted) != rows.end();
}

bool any_row_starts(const std::vector<std::string>& rows, const std::string& start) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& row) { return row.starts_with(start); });
}

// The index of the first row that starts with `start`, or rows.size().
std::size_t row_starting(const std::vector<std::string>& rows, const std::string& start) {
  return static_cast<std::size_t>(
      std::find_if(rows.begin(), rows.end(),
                   [&](const std::string& row) { return row.starts_with(start); }) -
      rows.begin());
}

// An interactive bash with job control and the prompt "$ ", in a tmux window of its own,
// in a directory of the test's own.
class JobControlTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!command_available("tmux") || !command_available("bash")) {
      GTEST_SKIP() << "tmux and bash are needed";
    }
    window.emplace(dir.path(), WINDOW,
                   "exec env -i TERM=screen HOME=\"$PWD\" PATH=\"$PATH\" PS1='$ ' "
                   "bash --norc --noprofile -i\n");
    ASSERT_TRUE(wait_until([this] { return last_row(window->rows()) == "$"; })) << "no prompt";
    record("modes-before");
  }

  // Runs `command` in the shell, which writes what it finds to the file `name`.
  std::string ask(const std::string& command, const std::string& name) {
    window->type_line(command + " > " + name);
    EXPECT_TRUE(wait_for_file(dir.path() / name)) << command;
    return read_file(dir.path() / name).value_or("");
  }
  // The terminal's modes, by stty -g, into the file `name`.
  std::string record(const std::string& name) { return ask("stty -g", name); }
  // The exit status of the last job, as the shell has it.
  std::string status_of_last() { return ask("echo $?", "status"); }
  bool cursor_shown() const { return window->cursor().ends_with(" 1\n"); }
  std::string program() const { return shell_quoted(SQUASH_BINARY); }

  ScopedTempDir dir;
  std::optional<TmuxWindow> window;
};

// Ctrl+C while the run waits on a pipe that its reader does not empty (-o - | sleep): the
// run does not take the terminal over, and the key ends it by the signal, as it ends any
// program of a pipeline.
TEST_F(JobControlTest, CtrlCEndsARunIntoAPipeByTheSignal) {
  for (const driver::BookEntry& row : driver::book_catalogue) {
    write_file(dir.path() / row.file_key, std::string(80'000, 'x'));
  }
  window->type_line(program() + " -o - . | sleep 60");
  pid_t run = 0;
  ASSERT_TRUE(wait_until([&] {
    // The pipeline's programs are the children of the pane's shell.
    const std::string shell = std::to_string(window->pane_pid());
    std::istringstream children(
        read_file("/proc/" + shell + "/task/" + shell + "/children").value_or(""));
    for (std::string pid; children >> pid;) {
      if (read_file("/proc/" + pid + "/comm").value_or("") == "squash\n") {
        run = static_cast<pid_t>(std::stol(pid));
      }
    }
    return run != 0 && process_state(run) == 'S';
  })) << "the run waits on the full pipe";
  window->send_keys("C-c");
  ASSERT_TRUE(wait_until([this] { return last_row(window->rows()) == "$"; }));
  EXPECT_EQ(ask("echo ${PIPESTATUS[0]}", "status"),
            std::to_string(BREAK_EXIT_BASE + SIGINT) + "\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

// A run held inside its first book, on the shell's window.
class HeldRunTest : public JobControlTest {
 protected:
  void SetUp() override {
    JobControlTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    write_large_books(dir.path(), large_books());
    squash.emplace(dir.path());
    window->type_line(command_line());
    ASSERT_TRUE(squash->wait_for_lines()) << "the run is in its first book";
    ASSERT_TRUE(wait_until([this] { return has_row(window->rows(), progress_line("GENES")); }));
  }
  // Ctrl+Z, and what the terminal is like while the job is stopped: the shell has said
  // so for the `times`th time, and the modes (recorded into `name`) are the shell's.
  void suspend(int times = 1, const std::string& name = "modes-stopped") {
    window->send_keys("C-z");
    // The stop waits for the book being converted, at most.
    release_until([&] { return stops_told() >= times; });
    stopped_then_prompt(times);
    EXPECT_TRUE(cursor_shown()) << "the cursor is shown while the job is stopped";
    EXPECT_EQ(record(name), read_file(dir.path() / "modes-before"))
        << "the modes are the shell's while the job is stopped";
  }
  // How often the shell has said that the job stopped.
  int stops_told() const {
    const std::vector<std::string> rows = window->history();
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row.starts_with("[1]+  Stopped");
    }));
  }
  // Waits until the shell has said `times` times that the job stopped, and prompts.
  void stopped_then_prompt(int times) {
    ASSERT_TRUE(wait_until([&] { return stops_told() >= times; }));
    ASSERT_TRUE(wait_until([this] { return last_row(window->rows()) == "$"; }));
  }
  // The run's process: the shell's child.
  pid_t run_pid() const {
    const pid_t shell = window->pane_pid();
    const std::string path =
        "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children";
    return static_cast<pid_t>(std::stol(read_file(path).value_or("0")));
  }
  // Lets the run go on until `done`, or a generous while has passed.
  void release_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    squash->take_lines_while(
        [&] { return !done() && std::chrono::steady_clock::now() < deadline; });
  }

  void expect_end_in_background(const std::string& wait_line, int status);
  // What the shell is given to start the run.
  virtual std::string command_line() const { return program(); }
  // How many books, from the first, are large enough to hold the run while SQUASH is held.
  virtual int large_books() const { return 2; }

  std::optional<HeldSquash> squash;
};

TEST_F(HeldRunTest, CtrlZThenFgHandsTheTerminalBackAndTakesItAgainBelowTheShellsLines) {
  suspend();
  window->type_line("fg");
  // Taken over again: the cursor hidden while the run goes on.
  ASSERT_TRUE(wait_until([this] { return !cursor_shown(); }));
  release_until([this] { return last_row(window->rows()) == "$"; });
  EXPECT_EQ(status_of_last(), "0\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
  EXPECT_TRUE(cursor_shown());

  const std::vector<std::string> history = window->history();
  const std::size_t genes = row_starting(history, progress_line("GENES"));
  const std::size_t stopped = row_starting(history, "[1]+  Stopped");
  const std::size_t fg = row_starting(history, "$ fg");
  const std::size_t exodus = row_starting(history, progress_line("EXODU"));
  const std::size_t revel = row_starting(history, progress_line("REVEL"));
  ASSERT_LT(revel, history.size()) << "every progress line is there";
  EXPECT_LT(genes, stopped);
  EXPECT_LT(stopped, fg) << "the shell's Stopped line is still there";
  EXPECT_LT(fg, exodus) << "the run went on below the shell's lines, overwriting none";
  EXPECT_EQ(revel - exodus, 64U) << "the rest of the books, a row each";
}

// A run held in each of its first three books: two stops, each at the start of a book
// at the latest, leave a large book to hold the run after each fg.
class HeldThroughThreeBooksTest : public HeldRunTest {
 protected:
  int large_books() const override { return 3; }
};

// SIGTTOU and SIGTTIN stop the run as themselves, not as a Ctrl+Z: the shell's jobs -l
// says what stopped it ("Stopped (tty output)"), and fg lets it go on to the end.
TEST_F(HeldThroughThreeBooksTest, TtouAndTtinStopTheRunAsThemselves) {
  const pid_t run = run_pid();
  ASSERT_GT(run, 0);
  int stops = 0;
  for (const auto& [signal, said] :
       {std::pair{SIGTTOU, "Stopped (tty output)"}, std::pair{SIGTTIN, "Stopped (tty input)"}}) {
    SCOPED_TRACE(said);
    ASSERT_EQ(::kill(run, signal), 0);
    ++stops;
    release_until([&] { return stops_told() >= stops; });
    stopped_then_prompt(stops);
    const std::string jobs = ask("jobs -l", "jobs-" + std::to_string(stops));
    EXPECT_NE(jobs.find(said), std::string::npos) << jobs;
    window->type_line("fg");
    ASSERT_TRUE(wait_until([this] { return !cursor_shown(); })) << "taken over again";
  }
  release_until([this] { return last_row(window->rows()) == "$"; });
  EXPECT_EQ(status_of_last(), "0\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

// A second Ctrl+Z after fg hands the terminal back as the first did.
TEST_F(HeldRunTest, CtrlZAgainAfterFgHandsTheTerminalBackAgain) {
  suspend();
  window->type_line("fg");
  ASSERT_TRUE(wait_until([this] { return !cursor_shown(); })) << "taken over again";
  suspend(2, "modes-stopped-again");
  window->type_line("fg");
  release_until([this] { return last_row(window->rows()) == "$"; });
  EXPECT_EQ(status_of_last(), "0\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

// Ctrl+Z while the run waits to draw on a terminal whose output is stopped (Ctrl+S):
// the job stops as it does elsewhere, the terminal handed back; fg lets it go on to the
// end once the output flows again.
TEST_F(HeldRunTest, CtrlZWhileTheRunWaitsOnAStoppedTerminalStopsIt) {
  const std::string whole_run =
      clean_run_of({{"GENES", read_file(dir.path() / "GENES").value()}}).squash;
  const std::size_t first_book = whole_run.find("EXODUS\r\n");
  const pid_t run = run_pid();
  window->send_keys("C-s");
  // The first book goes to SQUASH whole, then the run waits to draw the second one's line.
  release_until([&] { return squash->taken().size() >= first_book; });
  ASSERT_EQ(squash->taken().size(), first_book);
  ASSERT_TRUE(wait_until_asleep(run));
  window->send_keys("C-z");
  ASSERT_TRUE(wait_until([&] { return process_state(run) == 'T'; })) << "the job stops";
  window->send_keys("C-q");  // the shell can say so once the output flows
  stopped_then_prompt(1);
  EXPECT_TRUE(cursor_shown());
  EXPECT_EQ(record("modes-stopped"), read_file(dir.path() / "modes-before"));
  window->type_line("fg");
  release_until([this] { return last_row(window->rows()) == "$"; });
  EXPECT_EQ(status_of_last(), "0\n");
  EXPECT_TRUE(has_row(window->history(), progress_line("REVEL")));
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

// Lets the job, which the shell waits for with `wait_line`, run to its end in the
// background, and checks what it left: its status, no progress line drawn from the
// background, no stop for terminal output, and the terminal as the shell has it.
void HeldRunTest::expect_end_in_background(const std::string& wait_line, int status) {
  window->type_line(wait_line + "; echo $s > status");
  release_until([this] { return std::filesystem::exists(dir.path() / "status"); });
  ASSERT_TRUE(wait_for_file(dir.path() / "status"));
  EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(status) + "\n");
  const std::vector<std::string> history = window->history();
  EXPECT_FALSE(any_row_starts(history, progress_line("EXODU")))
      << "nothing drawn from the background";
  EXPECT_FALSE(any_row_starts(history, "[1]+  Stopped (tty")) << "never stopped for output";
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
  EXPECT_TRUE(cursor_shown());
}

TEST_F(HeldRunTest, CtrlZThenBgGoesOnWithoutDrawingAndNeverStopsForOutput) {
  suspend();
  window->type_line("bg");
  expect_end_in_background("wait %1; s=$?", EXIT_COMPLETE);
}

TEST_F(HeldRunTest, AStoppedJobThatIsKilledEndsAsABreakAndLeavesTheTerminalAsTheShellHasIt) {
  suspend();
  // kill leaves the job stopped in the shell's table until the shell hears that it went
  // on; a wait before that answers at once, with the stop's status (128 + SIGTSTP). On
  // one line with the kill: at a prompt in between, a job that has ended is told and
  // dropped from the table, and a wait for it finds none (127).
  expect_end_in_background("kill %1; s=148; while [ $s = 148 ]; do wait %1; s=$?; done",
                           BREAK_EXIT_BASE + SIGTERM);
}

// A run started with SIGQUIT ignored (trap '' QUIT) keeps it ignored: Ctrl+\ neither ends
// it nor hands the terminal back on the way; it goes on to the end.
class QuitIgnoredTest : public HeldRunTest {
 protected:
  std::string command_line() const override { return "trap '' QUIT; " + program(); }
};

TEST_F(QuitIgnoredTest, CtrlBackslashIsIgnoredAsTheShellAsked) {
  const pid_t run = run_pid();
  ASSERT_GT(run, 0);
  EXPECT_TRUE(in_signal_set(run, "SigIgn", SIGQUIT));
  EXPECT_FALSE(in_signal_set(run, "SigCgt", SIGQUIT)) << "no handler over the ignored signal";
  window->send_keys("'C-\\'");
  release_until([this] { return last_row(window->rows()) == "$"; });
  EXPECT_EQ(status_of_last(), "0\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

TEST_F(HeldRunTest, CtrlBackslashHandsTheTerminalBackAndQuitsAsQuitDoes) {
  window->send_keys("'C-\\'");
  ASSERT_TRUE(wait_until([this] { return last_row(window->rows()) == "$"; }));
  EXPECT_EQ(status_of_last(), std::to_string(BREAK_EXIT_BASE + SIGQUIT) + "\n");
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
  EXPECT_TRUE(cursor_shown());
}

// Under a plain sh script (dash, not interactive) Ctrl+\ leaves the modes as they were too.
TEST(QuitTest, CtrlBackslashUnderAScriptLeavesTheModesAsTheyWere) {
  if (!command_available("tmux")) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const ScopedTempDir dir;
  write_one_large_book(dir.path());
  HeldSquash squash(dir.path());
  const std::string script = std::string("trap : QUIT\n") + "stty -g > modes-before\n" +
                             shell_quoted(SQUASH_BINARY) + "\n" + "echo $? > status\n" +
                             "stty -g > modes-after\n" + "exec sleep 60\n";
  const TmuxWindow window(dir.path(), WINDOW, script);
  ASSERT_TRUE(squash.wait_for_lines());
  window.send_keys("'C-\\'");
  ASSERT_TRUE(wait_for_file(dir.path() / "modes-after"));
  EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(BREAK_EXIT_BASE + SIGQUIT) + "\n");
  EXPECT_EQ(read_file(dir.path() / "modes-after"), read_file(dir.path() / "modes-before"));
  EXPECT_TRUE(window.cursor().ends_with(" 1\n")) << "the cursor is shown";
}

TEST_F(JobControlTest, StandardErrorSentToAFileGetsEveryLineAndTheTerminalNone) {
  fixture::write_small_corpus(dir.path());
  write_file(dir.path() / "LEVIT", std::string(2'621'400, ' '));
  window->type_line(program() + " 2> err.txt; echo $? > status");
  ASSERT_TRUE(wait_for_file(dir.path() / "status"));
  EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(RECORD_COUNT_TOO_LARGE) + "\n");
  EXPECT_EQ(read_file(dir.path() / "err.txt"),
            fixture::progress_lines(3) +
                failure_lines(RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT,
                              "squash: LEVIT: it is 2621400 bytes long; a book may be at most "
                              "2621399 bytes"));
  EXPECT_FALSE(any_row_starts(window->history(), PROGRESS_START)) << "nothing on the terminal";
  EXPECT_EQ(record("modes-after"), read_file(dir.path() / "modes-before"));
}

TEST_F(JobControlTest, AfterARunErrorThePromptStartsOnALineOfItsOwn) {
  fixture::write_small_corpus(dir.path());
  write_file(dir.path() / "EXODU", std::string(2'621'400, ' '));
  window->type_line(program());
  const std::string message = failure_message_text(RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT);
  ASSERT_TRUE(wait_until([&] { return has_row(window->rows(), message); }));
  ASSERT_TRUE(wait_until([this] { return last_row(window->rows()) == "$"; }));
  const std::vector<std::string> rows = window->rows();
  const std::size_t at = row_starting(rows, message);
  ASSERT_LT(at + 1, rows.size());
  EXPECT_EQ(rows[at], message) << "the message stays as it was drawn";
  EXPECT_EQ(rows[at + 1], "$") << "the prompt on the next line";
  EXPECT_EQ(status_of_last(), std::to_string(RECORD_COUNT_TOO_LARGE) + "\n");
}

}  // namespace
}  // namespace squash::app
