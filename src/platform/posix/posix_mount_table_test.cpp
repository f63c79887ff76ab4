/*
 * Checks the parser against a fixed table, then the reading of the host's own table from the root
 * directory. The fixed table mixes direct mounts with a deeper one, neighbours that share a
 * prefix, an escaped blank and a line too short to hold a mount point.
 */
#include "platform/posix/posix_mount_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace squash::platform {
namespace {

// Lines in the form the kernel writes them: id, parent, device, root, mount point, ...
const char* const TABLE =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 0:35 / /srv/books rw shared:2 - tmpfs tmpfs rw\n"
    "41 40 0:36 / /srv/books/REVEL rw - fuse.held held rw\n"
    "42 40 8:1 /data/genesis /srv/books/GENES ro - ext4 /dev/sda1 rw\n"
    "43 40 0:37 / /srv/books/with\\040blank rw - tmpfs tmpfs rw\n"
    "44 40 0:38 / /srv/books/deeper/JUDE rw - tmpfs tmpfs rw\n"
    "45 22 0:39 / /srv/books-other/EXODU rw - tmpfs tmpfs rw\n"
    "46 22 0:40 / /srv/bookshelf rw - tmpfs tmpfs rw\n"
    "broken line\n";

TEST(MountTableTest, TellsTheNamesOfADirectoryThatAreMountPointsAndNoOthers) {
  struct Case {
    std::string directory;
    std::set<std::string> names;
  };
  // A closing slash on the directory changes nothing. The root gives no names here: its own point
  // is no longer than the prefix, and the others have a second slash.
  const Case cases[] = {
      {"/srv/books", {"GENES", "REVEL", "with blank"}},
      {"/srv/books/", {"GENES", "REVEL", "with blank"}},
      {"/srv", {"books", "bookshelf"}},
      {"/", {}},
      {"/srv/books/deeper", {"JUDE"}},
      {"/elsewhere", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mount_points_in(TABLE, c.directory), c.names) << c.directory;
  }
}

TEST(MountTableTest, TheHostsOwnTableIsReadForTheCurrentDirectory) {
  if (!std::filesystem::exists("/proc/self/mountinfo")) {
    GTEST_SKIP() << "this host has no mount table to read";
  }
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is put back before the results are
  // checked.
  std::filesystem::current_path("/");
  const std::set<std::string> found = mount_points_here();
  std::filesystem::current_path(before);
  EXPECT_EQ(found.count("proc"), 1U) << "/proc is mounted in the root directory";
  EXPECT_EQ(found.count("etc"), 0U);
}

}  // namespace
}  // namespace squash::platform
