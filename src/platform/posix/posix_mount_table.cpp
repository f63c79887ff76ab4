/*
 * Finds which names directly inside a directory are mount points from the text of the mount table
 * alone. The host's table is read whole and handed, with the current directory, to a parser that
 * makes no system calls. The parser cuts each line down to its mount point, undoes the escapes and
 * keeps what follows the directory's path.
 */
#include "platform/posix/posix_mount_table.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_unique_fd.hpp"

namespace squash::platform {
namespace {

// The field of a mountinfo line that holds the mount point, from 0.
constexpr int MOUNT_POINT_FIELD = 4;
// An octal escape: a backslash and three octal digits.
constexpr std::size_t ESCAPE_LENGTH = 4;
constexpr int OCTAL = 8;

// `field` with its octal escapes undone.
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto digit = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
    // The length check comes first, so that the digits are looked at only when three characters
    // follow the backslash; anything else is kept as it stands. For \040 the value is (0 * 8 + 4)
    // * 8 + 0 = 32, a blank.
    if (field[i] == '\\' && i + ESCAPE_LENGTH <= field.size() && digit(i + 1) && digit(i + 2) &&
        digit(i + 3)) {
      const int value =
          ((field[i + 1] - '0') * OCTAL + (field[i + 2] - '0')) * OCTAL + (field[i + 3] - '0');
      text += static_cast<char>(value);
      i += ESCAPE_LENGTH - 1;
      continue;
    }
    text += field[i];
  }
  return text;
}

// The mount point of the mountinfo line `line`; empty when the line has none.
std::string_view mount_point_field(std::string_view line) {
  std::size_t from = 0;
  for (int field = 0; field < MOUNT_POINT_FIELD; ++field) {
    const std::size_t blank = line.find(' ', from);
    if (blank == std::string_view::npos) {
      return {};
    }
    from = blank + 1;
  }
  const std::size_t end = line.find(' ', from);
  return line.substr(from, end == std::string_view::npos ? line.size() - from : end - from);
}

}  // namespace

std::set<std::string> mount_points_in(std::string_view mountinfo, std::string_view directory) {
  std::string prefix(directory);
  // The closing slash keeps /srv/books from matching /srv/bookshelf; the root has one already.
  if (!prefix.ends_with('/')) {
    prefix += '/';
  }
  std::set<std::string> names;
  while (!mountinfo.empty()) {
    const std::size_t end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // Unescaped only after the split: a blank restored earlier would end the field too soon.
    const std::string point = unescaped(mount_point_field(line));
    // The size test leaves out the root's own mount when the root is asked about, and the search
    // for a further slash leaves out deeper mounts: under /srv/, /srv/books passes and
    // /srv/books/REVEL does not.
    if (point.size() > prefix.size() && point.starts_with(prefix) &&
        point.find('/', prefix.size()) == std::string::npos) {
      names.insert(point.substr(prefix.size()));
    }
  }
  return names;
}

std::set<std::string> mount_points_here() {
#if defined(__linux__)
  char* const here = ::getcwd(nullptr, 0);
  if (here == nullptr) {
    return {};
  }
  const std::string directory(here);
  std::free(here);
  const UniqueFd table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!table) {
    return {};
  }
  std::string text;
  std::array<char, 16384> chunk{};
  // Gathered whole before it is parsed, since a read may end in the middle of a line.
  for (;;) {
    const ssize_t got = ::read(table.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return mount_points_in(text, directory);
#else
  return {};
#endif
}

}  // namespace squash::platform
