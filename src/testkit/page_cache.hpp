#pragma once
// The host's page cache as a test or the benchmark sees it (POSIX): how much of a file
// is cached, and putting a file out of it.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace squash::testkit {

// How many pages of the file at `path` are in the page cache; 0 when it cannot be told.
inline std::size_t cached_pages(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  std::size_t cached = 0;
  struct stat st {};
  const auto length = ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  void* map = length > 0 ? ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (map != MAP_FAILED) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (::mincore(map, length, pages.data()) == 0) {
      cached = static_cast<std::size_t>(
          std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; }));
    }
    ::munmap(map, length);
  }
  ::close(fd);
  return cached;
}

// Puts the file at `path` out of the page cache, its changed pages written first (they
// stay cached until then); gives how many of its pages stayed, as where a file system
// keeps its files in memory.
inline std::size_t evict_from_cache(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return cached_pages(path);
}

}  // namespace squash::testkit
