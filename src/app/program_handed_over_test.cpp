// The built program writing the conversion to a file the shell handed it open (3>FILE,
// 3>>FILE, bash's >(...)) by the name that leads there (/dev/fd/N), and to a FIFO by its
// name, which it opens as a shell's > does: waiting for its reader. A FIFO that another
// user owns or could put something in the place of is refused.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "core/run_error.hpp"
#include "testkit/child_process.hpp"
#include "testkit/failure_lines.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;
namespace fs = std::filesystem;

const std::string EARLIER = "an earlier run's text\r\n";
const std::string FIFO_REFUSED =
    "it is a FIFO of another user, or in a directory where another user could put something "
    "in its place, and is never written";

class HandedOverTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.path() / "books");
    fixture::write_small_corpus(dir.path() / "books");
  }
  // `line` run by bash in the test's directory, `$SQUASH` the program.
  ChildResult run_bash(const std::string& line) {
    return run_child({"/bin/bash", "-c", "SQUASH=" + shell_quoted(SQUASH_BINARY) + "; " + line},
                     dir.path());
  }
  // A FIFO `name` in the test's directory, of `owner`, in a folder of `folder_mode`.
  fs::path fifo_in(const std::string& folder, mode_t folder_mode, uid_t owner = ::geteuid()) {
    const fs::path where = dir.path() / folder;
    fs::create_directories(where);
    EXPECT_EQ(::chmod(where.c_str(), folder_mode), 0);
    const fs::path fifo = where / "fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(::chown(fifo.c_str(), owner, owner), 0);
    return fifo;
  }

  ScopedTempDir dir;
};

// What the shell handed over for writing is written where it stands: from its start after
// >, after what it held after >>, into the pipe of a process substitution.
TEST_F(HandedOverTest, AFileHandedOverByNumberIsWrittenWhereItStands) {
  const std::string squash = fixture::small_corpus_squash();
  struct Case {
    std::string name;
    std::string line;
    std::string held_before;
    std::string held_after;
  };
  const Case cases[] = {
      {"3>FILE", "\"$SQUASH\" -q -o /dev/fd/3 books 3>out.txt", EARLIER, squash},
      {"3>>FILE", "\"$SQUASH\" -q -o /dev/fd/3 books 3>>out.txt", EARLIER, EARLIER + squash},
      {">(cat > FILE)", "\"$SQUASH\" -q -o >(cat > out.txt) books && wait $!", "", squash},
      {"/proc/self/fd/3", "\"$SQUASH\" -q -o /proc/self/fd/3 books 3>>out.txt", "", squash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.path() / "out.txt", c.held_before);
    const ChildResult result = run_bash(c.line);
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(dir.path() / "out.txt"), c.held_after);
    EXPECT_FALSE(fs::exists(dir.path() / "books" / "SQUASH"));
  }
}

// A number handed over for reading only, or handed over by nobody, is refused at SQUASH's
// open, and nothing is opened anew under its name.
TEST_F(HandedOverTest, ANumberNotHandedOverForWritingIsRefused) {
  write_file(dir.path() / "kept.txt", "kept\n");
  struct Case {
    std::string line;
    RunErrorNumber number;
    std::string explanation;
  };
  const Case cases[] = {
      {"\"$SQUASH\" -o /dev/fd/3 books 3<kept.txt", ACCESS_DENIED,
       "squash: /dev/fd/3: it was handed to squash open for reading only"},
      {"\"$SQUASH\" -o /dev/fd/9 books", FILE_NOT_FOUND,
       "squash: /dev/fd/9: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ChildResult result = run_bash(c.line);
    EXPECT_EQ(result.exit_status, c.number) << result.err;
    EXPECT_EQ(result.err, failure_lines(c.number, STEP_OPEN_SQUASH, c.explanation));
    EXPECT_EQ(read_file(dir.path() / "kept.txt"), "kept\n");
  }
}

// A FIFO of the runner's own, where nobody else can replace it (a folder of its own, or a
// sticky one as /tmp is), is opened as cat > FIFO opens it: the run waits for a reader,
// then writes the conversion as it comes, the progress lines plain on standard error.
TEST_F(HandedOverTest, AFifoOfTheRunnersOwnIsWrittenOnceAReaderOpensIt) {
  for (const mode_t folder_mode : {mode_t{0700}, mode_t{01777}}) {
    SCOPED_TRACE(folder_mode);
    const std::string folder = "place" + std::to_string(folder_mode);
    const fs::path fifo = fifo_in(folder, folder_mode);
    const Child child = start_child({SQUASH_BINARY, "-o", fifo.string(), "books"}, dir.path());
    EXPECT_TRUE(wait_until_in_call(child.pid, SYS_openat)) << "it waits for a reader";
    // The reader comes whatever the wait showed, so that the run is never left waiting.
    const ShellResult read = run_shell("cat " + shell_quoted(fifo.string()));
    const ChildResult result = finish_child(child);
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(read.out, fixture::small_corpus_squash());
    EXPECT_EQ(result.err, fixture::all_progress_lines());
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO stays a FIFO";
  }
}

// A break while the open waits for a reader ends the run by the signal, as it ends cat.
TEST_F(HandedOverTest, ABreakWhileTheFifoWaitsForAReaderEndsTheRunByTheSignal) {
  const fs::path fifo = fifo_in("mine", 0700);
  const Child child = start_child({SQUASH_BINARY, "-o", fifo.string(), "books"}, dir.path());
  EXPECT_TRUE(wait_until_in_call(child.pid, SYS_openat));
  ASSERT_EQ(::kill(child.pid, SIGINT), 0);
  const bool ended = wait_until_ended_or_stopped(child.pid);
  if (!ended) {
    ::kill(child.pid, SIGKILL);  // never left waiting for a reader that does not come
  }
  const ChildResult result = finish_child(child);
  EXPECT_TRUE(ended) << "the break did not end the wait";
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.err, "");
}

// A FIFO another user owns, or one in a folder that another user may write, could be
// swapped for another file, or hold a root run for ever: refused before it is waited on.
// SQUASH in DIRECTORY that is a FIFO is no file to write, whoever made it: another user
// could hold a root run on it.
TEST_F(HandedOverTest, AFifoAnotherUserCouldReplaceIsRefusedWithoutAWait) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a FIFO of another user's needs root to be made";
  }
  struct Case {
    std::string name;
    fs::path fifo;
  };
  const Case cases[] = {
      {"another user's FIFO", fifo_in("theirs", 0755, UNPRIVILEGED_ID)},
      {"in a folder others may write", fifo_in("shared", 0777)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result =
        run_child({SQUASH_BINARY, "-o", c.fifo.string(), "books"}, dir.path());
    EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
    EXPECT_EQ(result.err, failure_lines(ACCESS_DENIED, STEP_OPEN_SQUASH,
                                        "squash: " + c.fifo.string() + ": " + FIFO_REFUSED));
  }
}

TEST_F(HandedOverTest, SquashInTheDirectoryThatIsAFifoIsNoFileToWrite) {
  ASSERT_EQ(::mkfifo((dir.path() / "books" / "SQUASH").c_str(), 0600), 0);
  const ChildResult in_directory = run_child({SQUASH_BINARY, "books"}, dir.path());
  EXPECT_EQ(in_directory.exit_status, ACCESS_DENIED) << in_directory.err;
  EXPECT_EQ(in_directory.err,
            failure_lines(ACCESS_DENIED, STEP_OPEN_SQUASH,
                          "squash: SQUASH: it is no file to read or write (a directory, a FIFO "
                          "or a socket)"));
}

}  // namespace
}  // namespace squash::app
