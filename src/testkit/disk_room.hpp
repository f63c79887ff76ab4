#pragma once
// The room a file takes on its disk, as a test of reservations sees it (POSIX).

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace squash::testkit {

// The bytes the file at `path` takes on its disk, whatever its length says; 0 when it
// cannot be told.
inline std::int64_t allocated_bytes(const std::filesystem::path& path) {
  constexpr std::int64_t STAT_BLOCK = 512;  // st_blocks counts these, whatever the disk's
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return 0;
  }
  return static_cast<std::int64_t>(st.st_blocks) * STAT_BLOCK;
}

}  // namespace squash::testkit
