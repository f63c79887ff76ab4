// Books on a file system served from elsewhere, whose opens may not answer: a run ends as
// soon as its own work is done, whatever a book it never reached does. On a user-space
// file system (FUSE) of the test's own, with an open held until the test lets it go.

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/child_process.hpp"
#include "testkit/file_events.hpp"
#include "testkit/held_open_fs.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// Whether the child has ended, without taking its status: a process ends only when all
// of its threads have.
bool has_ended(const Child& child) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child.pid;
}

TEST(SlowFileSystemTest, ARunErrorEndsTheRunWhileABookItNeverReachedHoldsItsOpen) {
  ScopedTempDir dir;
  const fs::path books = dir.path() / "books";
  fs::create_directory(books);
  // LEVIT, a folder, stops the run at the third book; RUTH, the eighth, never answers an
  // open.
  HeldOpenFs served(books, "RUTH", "LEVIT", {"GENES", "EXODU", "NUMBE", "DEUTE", "JOSHU"});
  if (!served.ready()) {
    GTEST_SKIP() << served.why_not();
  }
  const fs::path out = dir.path() / "out.txt";
  const Child child = start_child({SQUASH_BINARY, "-o", out.string(), books.string()}, dir.path());
  const bool ended = wait_until([&] { return has_ended(child); });
  const std::vector<std::string> opened = served.opened();
  served.release();
  const ChildResult result = finish_child(child);

  EXPECT_TRUE(ended) << "the run's end waited for RUTH's open";
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "RUTH"), 0) << "RUTH was opened";
  EXPECT_EQ(result.exit_status, 75);
  EXPECT_NE(result.err.find("Error 75 at pgm-ctr: 257"), std::string::npos) << result.err;
  EXPECT_EQ(read_file(out), "GENESIS\r\nGENES\r\nEXODUS\r\nEXODU\r\n");
}

// A book whose every look never answers (a server that hangs on its getattr), late in the
// catalogue: the run starts and converts the books before it as ever, since nothing is
// asked of a book before its turn; it waits only once it reaches that book.
TEST(SlowFileSystemTest, ABookThatHangsAtAnyLookHoldsTheRunOnlyAtItsTurn) {
  ScopedTempDir dir;
  const fs::path books = dir.path() / "books";
  fs::create_directory(books);
  HeldOpenFs served(books, "REVEL", "FOLDER", {"GENES", "EXODU"}, HeldOpenFs::Hold::lookup);
  if (!served.ready()) {
    GTEST_SKIP() << served.why_not();
  }
  const fs::path out = dir.path() / "out.txt";
  const Child child = start_child({SQUASH_BINARY, "-o", out.string(), books.string()}, dir.path());
  // The last book but one is converted before the run reaches REVEL, the last.
  const bool reached_the_end = wait_until([&] {
    const std::string written = read_file(out).value_or("");
    return written.find("JUDE\r\n") != std::string::npos;
  });
  served.release();
  const ChildResult result = finish_child(child);
  EXPECT_TRUE(reached_the_end) << "the run waited on REVEL before its turn";
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(result.err.starts_with("Working on file GENES\n")) << result.err;
}

// A bind mount of a file whose open never answers, under a book's name in a directory on
// a local disk: the read-ahead reads the directory's books ahead, in order, but never one
// that is a mount point (a call on it asks the file system mounted there). The book after
// it is read ahead all the same, and a run error before the mounted book ends the run.
TEST(SlowFileSystemTest, ABookThatIsAMountPointIsNeverOpenedAhead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a bind mount needs root";
  }
  ScopedTempDir dir;
  const fs::path served_at = dir.path() / "served";
  const fs::path books = dir.path() / "books";
  fs::create_directory(served_at);
  fs::create_directory(books);
  HeldOpenFs served(served_at, "RUTH", "FOLDER", {});
  if (!served.ready()) {
    GTEST_SKIP() << served.why_not();
  }
  const std::vector<std::string> before{"GENES", "EXODU", "LEVIT", "NUMBE", "DEUTE", "JOSHU"};
  for (const std::string& name : before) {
    write_file(books / name, std::string(std::size_t{2} * 80, ' '));
  }
  fs::create_directory(books / "JUDGE");  // the run stops at the seventh book
  write_file(books / "RUTH", "");         // the eighth: the mount point
  write_file(books / "ISAMU", std::string(std::size_t{64} * 80, ' '));  // the ninth: read ahead
  if (::mount((served_at / "RUTH").c_str(), (books / "RUTH").c_str(), nullptr, MS_BIND, nullptr) !=
      0) {
    GTEST_SKIP() << "a bind mount cannot be made here: " << std::strerror(errno);
  }
  struct Unmount {
    explicit Unmount(fs::path where) : at(std::move(where)) {}
    fs::path at;
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } const unmount{books / "RUTH"};
  const FileEvents opens(books, IN_OPEN);
  ASSERT_TRUE(opens.watching());
  // Held in its failure message, with room for the progress lines before it only.
  std::string progress;
  for (const std::string& name : before) {
    progress += "Working on file " + name + "\n";
  }
  const Child child = start_child({SQUASH_BINARY, books.string()}, dir.path(), {}, progress.size());
  std::set<std::string> opened_here;
  const bool read_past = wait_until([&] {
    const std::set<std::string> now = opens.names();
    opened_here.insert(now.begin(), now.end());
    return opened_here.contains("ISAMU");
  });
  const std::vector<std::string> opened = served.opened();
  served.release();
  const ChildResult result = finish_child(child);

  EXPECT_TRUE(read_past) << "the read-ahead never got past RUTH";
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "RUTH"), 0) << "RUTH was opened";
  EXPECT_EQ(result.exit_status, 75) << result.err;
}

}  // namespace
}  // namespace squash::app
