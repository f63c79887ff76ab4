// Books on a file system served from elsewhere, whose opens may not answer: a run ends as
// soon as its own work is done, whatever a book it never reached does. On a user-space
// file system (FUSE) of the test's own, with an open held until the test lets it go.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/child_process.hpp"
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

}  // namespace
}  // namespace squash::app
