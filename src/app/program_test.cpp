// The built program, run as a user runs it, in a directory of its own.

#include "app/program.hpp"
#include "app/command_line.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"
#include "testkit/child_process.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/pty_harness.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { fixture::write_small_corpus(dir.path()); }
  ChildResult run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), SQUASH_BINARY);
    return run_child(args, dir.path());
  }
  std::string squash() const { return read_file(dir.path() / "SQUASH").value_or("<missing>"); }

  testkit::ScopedTempDir dir;
};

TEST_F(ProgramTest, ACompleteRunWritesSquashAndNothingToStandardOutput) {
  write_file(dir.path() / "SQUASH", std::string(50'000, 'o'));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
  EXPECT_EQ(squash(), fixture::small_corpus_squash());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, fixture::all_progress_lines());
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    EXPECT_EQ(read_file(dir.path() / name), bytes) << name << " is unchanged";
  }
  for (const driver::BookEntry& row : driver::book_catalogue) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / row.file_key)) << row.file_key;
  }
}

// Variables that chose display, keyboard and arithmetic details elsewhere change nothing.
TEST_F(ProgramTest, EnvironmentSwitchesChangeNothing) {
  const ChildResult plain = run();
  const std::string first = squash();
  for (const char* value : {"N", "Y", "1", ""}) {
    SCOPED_TRACE(std::string("every switch set to \"") + value + "\"");
    std::filesystem::remove(dir.path() / "SQUASH");
    const ChildResult switched = run_child({SQUASH_BINARY}, dir.path(), [value] {
      for (const char* name : {"87", "CGASNOWCHK", "HERC", "VGA", "101KEY"}) {
        ::setenv(name, value, 1);
      }
    });
    EXPECT_EQ(switched.exit_status, plain.exit_status);
    EXPECT_EQ(switched.err, plain.err);
    EXPECT_EQ(squash(), first);
  }
}

TEST_F(ProgramTest, AFailureEndsWithItsMessageAndItsNumberAsTheStatus) {
  write_file(dir.path() / "LEVIT", std::string(2'621'400, ' '));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, RECORD_COUNT_TOO_LARGE);
  const std::string expected_err =
      fixture::progress_lines(3) +
      "\nsquash: LEVIT: it is 2621400 bytes long; a book may be at most 2621399 bytes"
      "\nError 6 at pgm-ctr: 332\n";
  EXPECT_EQ(result.err, expected_err);
  EXPECT_EQ(result.out, "");
  const std::string all = fixture::small_corpus_squash();
  EXPECT_EQ(squash(), all.substr(0, all.find("LEVITICUS\r\n") + 11));
}

TEST_F(ProgramTest, ADirectoryNamedSquashIsRefusedAtItsOpen) {
  std::filesystem::create_directory(dir.path() / "SQUASH");
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, ACCESS_DENIED);
  EXPECT_EQ(result.err, "\nsquash: SQUASH: Is a directory\nError 75 at pgm-ctr: 202\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "RUTH")) << "no book was touched";
}

// The run waits in its third progress line, on a standard error that nobody reads: the
// signal gives the wait up and ends the run there, by the signal itself, so that a shell
// loop or make stops too.
TEST_F(ProgramTest, ABreakSignalWhileTheRunWaitsOnStandardErrorEndsItThereByTheSignal) {
  // Standard error has room for the first two progress lines only, so the run stops in
  // the third one until it is read: the signal is sure to come while the run is inside.
  const std::string two_lines = fixture::progress_lines(2);
  const std::string all = fixture::small_corpus_squash();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    std::filesystem::remove(dir.path() / "SQUASH");
    std::filesystem::remove(dir.path() / "RUTH");
    const Child child = start_child({SQUASH_BINARY}, dir.path(), {}, two_lines.size());
    ASSERT_TRUE(wait_until_error_pipe_full(child)) << "the run got that far";
    ::kill(child.pid, signal);
    ::kill(child.pid, signal);  // a second one changes nothing
    ASSERT_TRUE(wait_until_ended_or_stopped(child.pid))
        << "the run ends with its standard error still unread";
    const ChildResult result = finish_child(child);
    EXPECT_EQ(result.signal, signal) << "the process ended by the signal";
    EXPECT_EQ(result.err, two_lines) << "the third line is given up";
    EXPECT_EQ(squash(), all.substr(0, all.find("LEVITICUS\r\n")))
        << "the first two books whole, nothing of the third";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RUTH")) << "nothing after the third";
    EXPECT_EQ(result.out, "");
  }
}

// A break signal that was ignored when the run started (nohup, trap '' TERM, a background
// job of a script) stays ignored: sent while the run waits on standard error, it changes
// nothing, and the run goes on to its end once standard error is read.
TEST_F(ProgramTest, ABreakSignalIgnoredAtTheStartStaysIgnored) {
  const std::string two_lines = fixture::progress_lines(2);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    std::filesystem::remove(dir.path() / "SQUASH");
    std::filesystem::remove(dir.path() / "RUTH");
    const Child child = start_child(
        {SQUASH_BINARY}, dir.path(), [signal] { std::signal(signal, SIG_IGN); }, two_lines.size());
    ASSERT_TRUE(wait_until_error_pipe_full(child)) << "the run got that far";
    ::kill(child.pid, signal);
    const ChildResult result = finish_child(child);
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
    EXPECT_EQ(result.err, fixture::all_progress_lines());
    EXPECT_EQ(squash(), fixture::small_corpus_squash());
  }
}

// A run started without a controlling terminal (setsid, a service) never gets one, not
// even from a book that is a terminal: opened for reading, a terminal becomes the
// controlling terminal of a session leader that has none unless the open says not to.
// Such a book is refused at its open; the run then waits in its failure message, on a
// standard error with room for its first byte only, while the test looks.
TEST_F(ProgramTest, ABookThatIsATerminalNeverBecomesTheRunsControllingTerminal) {
  const Pty book(10, 40);
  std::filesystem::remove(dir.path() / "GENES");
  std::filesystem::create_symlink(::ttyname(book.slave), dir.path() / "GENES");
  const Child child = start_child({SQUASH_BINARY}, dir.path(), {}, 1);
  ASSERT_TRUE(wait_until_error_pipe_full(child)) << "the book was opened";
  EXPECT_EQ(controlling_terminal_of(child.pid), 0);
  const ChildResult result = finish_child(child);
  EXPECT_EQ(result.exit_status, ACCESS_DENIED);
  EXPECT_EQ(result.err,
            failure_lines(ACCESS_DENIED, STEP_OPEN_BOOK, "squash: GENES: Illegal seek"));
}

// A current directory removed while the shell stood in it holds nothing and takes
// nothing: refused with a word on how to go on, nothing touched.
TEST_F(ProgramTest, ARemovedCurrentDirectoryIsAUsageErrorThatSaysSo) {
  const std::filesystem::path gone = dir.path() / "gone";
  std::filesystem::create_directory(gone);
  const ChildResult result = run_child({SQUASH_BINARY}, gone, [&gone] { ::rmdir(gone.c_str()); });
  EXPECT_EQ(result.exit_status, EXIT_USAGE);
  EXPECT_EQ(result.err,
            "squash: the current directory was removed: enter it again (cd \"$PWD\"), or name "
            "the directory\n");
  EXPECT_FALSE(std::filesystem::exists(gone));
}

}  // namespace
}  // namespace squash::app
