#include "platform/posix/posix_trusted_path.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "testkit/child_process.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::platform {
namespace {

namespace fs = std::filesystem;
using testkit::UNPRIVILEGED_ID;
using testkit::write_file;

// A link `name` to `target` that belongs to `owner` (the process's own when none).
void make_link(const fs::path& name, const fs::path& target, std::optional<uid_t> owner = {}) {
  fs::create_symlink(target, name);
  if (owner) {
    ASSERT_EQ(::lchown(name.c_str(), *owner, *owner), 0);
  }
}

TEST(TrustedPathTest, OnlyLinksOfTheUserOrOfRootAreFollowedAtAnyPlaceOfThePath) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a link of another user needs root to be made";
  }
  const testkit::ScopedTempDir dir;
  write_file("FILE", "bytes");
  fs::create_directory("folder");
  write_file("folder/FILE", "bytes");
  make_link("own", "FILE");
  make_link("theirs", "FILE", UNPRIVILEGED_ID);
  make_link("own-to-theirs", "theirs");
  make_link("their-folder", "folder", UNPRIVILEGED_ID);
  make_link("own-folder", "folder");
  make_link("loop-a", "loop-b");
  make_link("loop-b", "loop-a");
  struct Case {
    std::string path;
    int error;       // 0: opened
    bool untrusted;  // stopped at a link of another user
    bool link_is_the_file;
  };
  const Case cases[] = {
      {"FILE", 0, false, false},
      {"own", 0, false, false},
      {"own-folder/FILE", 0, false, false},
      {(dir.path() / "own-folder/FILE").string(), 0, false, false},
      {"theirs", EACCES, true, true},
      {"own-to-theirs", EACCES, true, true},  // the next link on is theirs
      {"their-folder/FILE", EACCES, true, false},
      {"loop-a", ELOOP, false, false},
      {"missing", ENOENT, false, false},
      {"FILE/x", ENOTDIR, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TrustedOpen opened = open_trusted(c.path, O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(static_cast<bool>(opened.fd), c.error == 0);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.link_owner.has_value(), c.untrusted);
    if (c.untrusted) {
      EXPECT_EQ(*opened.link_owner, UNPRIVILEGED_ID);
      EXPECT_EQ(opened.link_is_the_file, c.link_is_the_file);
    }
  }
}

TEST(TrustedPathTest, AnExclusiveCreateNeverFollowsALinkAndAFolderIsWalkedToItsEnd) {
  const testkit::ScopedTempDir dir;
  fs::create_directory("folder");
  make_link("own", "folder/NEW");
  const TrustedOpen created = open_trusted("own", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  EXPECT_EQ(created.error, EEXIST);
  EXPECT_FALSE(fs::exists("folder/NEW")) << "created through the link";
  make_link("to-folder", "folder");
  const TrustedOpen folder = open_trusted("to-folder/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(folder.fd);
  struct stat st {};
  ASSERT_EQ(::fstat(folder.fd.get(), &st), 0);
  struct stat direct {};
  ASSERT_EQ(::stat("folder", &direct), 0);
  EXPECT_EQ(st.st_ino, direct.st_ino);
  EXPECT_EQ(open_trusted("folder/../folder/", O_PATH | O_DIRECTORY | O_CLOEXEC).error, 0);
}

// Run as a user without rights, the walk follows root's links and that user's own, and no
// one else's: as root, where root's links and the runner's own are one, that cannot show.
TEST(TrustedPathTest, AnUnprivilegedRunFollowsRootsLinksAndItsOwn) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "links of three owners need root to be made";
  }
  constexpr uid_t ANOTHER_USER = 4242;
  const testkit::ScopedTempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  write_file("FILE", "bytes");
  fs::permissions("FILE", fs::perms::owner_read | fs::perms::others_read);
  make_link("roots", "FILE");
  make_link("users-own", "FILE", UNPRIVILEGED_ID);
  make_link("another-users", "FILE", ANOTHER_USER);
  struct Case {
    const char* path;
    bool followed;
  };
  for (const Case& c :
       {Case{"roots", true}, Case{"users-own", true}, Case{"another-users", false}}) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(UNPRIVILEGED_ID) != 0 || ::setuid(UNPRIVILEGED_ID) != 0) {
        ::_exit(3);
      }
      const TrustedOpen opened = open_trusted(c.path, O_RDONLY | O_CLOEXEC);
      ::_exit(opened.fd ? 0 : (opened.link_owner ? 1 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1) << c.path;
  }
}

// A relative target is taken from the folder the link stands in, as the host's own walk
// takes it: for a link to a file and for a link to a folder, wherever the link stands.
TEST(TrustedPathTest, ARelativeTargetIsTakenFromTheLinksOwnFolder) {
  const testkit::ScopedTempDir dir;
  fs::create_directories("deep/inner");
  write_file("FILE", "the one beside the start");
  write_file("deep/FILE", "the one beside the link");
  write_file("deep/inner/FILE", "the one in the folder linked to");
  make_link("deep/to-file", "FILE");
  make_link("deep/to-folder", "inner");
  make_link("deep/inner/up", "../FILE");
  struct Case {
    const char* path;
    const char* reached;  // the file the walk must reach
  };
  const Case cases[] = {{"deep/to-file", "deep/FILE"},
                        {"deep/to-folder/FILE", "deep/inner/FILE"},
                        {"deep/inner/up", "deep/FILE"},
                        {"deep/to-folder/up", "deep/FILE"}};
  for (const Case& c : cases) {
    const TrustedOpen opened = open_trusted(c.path, O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(opened.fd) << c.path << ": " << std::strerror(opened.error);
    struct stat reached {};
    struct stat expected {};
    ASSERT_EQ(::fstat(opened.fd.get(), &reached), 0);
    ASSERT_EQ(::stat(c.reached, &expected), 0);
    EXPECT_EQ(reached.st_ino, expected.st_ino) << c.path << " did not reach " << c.reached;
  }
}

// Another user swapping a name between its file and its link, as fast as it can: every
// open ends at the file or at the refusal of the link, never at a link loop that is not
// there.
TEST(TrustedPathTest, ANameSwappedBetweenAFileAndALinkEndsAtOneOrTheOther) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a link of another user needs root to be made";
  }
  const testkit::ScopedTempDir dir;
  write_file("AS-FILE", "bytes");
  make_link("AS-LINK", "AS-FILE", UNPRIVILEGED_ID);
  std::atomic<bool> done{false};
  std::thread swapper([&done] {
    while (!done) {
      ::syscall(SYS_renameat2, AT_FDCWD, "AS-FILE", AT_FDCWD, "AS-LINK", RENAME_EXCHANGE);
    }
  });
  int opened = 0;
  int refused = 0;
  int other = 0;
  for (int i = 0; i < 20000; ++i) {
    const TrustedOpen walk = open_trusted("AS-LINK", O_RDONLY | O_CLOEXEC);
    if (walk.fd) {
      ++opened;
    } else if (walk.link_owner == UNPRIVILEGED_ID) {
      ++refused;
    } else {
      ++other;
    }
  }
  done = true;
  swapper.join();
  EXPECT_EQ(other, 0) << "opened " << opened << ", refused " << refused;
  EXPECT_GT(opened + refused, 0);
}

}  // namespace
}  // namespace squash::platform
