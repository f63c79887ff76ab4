#include "platform/standard_streams.hpp"

#include <unistd.h>

#include <cerrno>

namespace squash::platform {

void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void write_to_standard_error(std::string_view bytes) {
  write_whole(STDERR_FILENO, bytes);
}

}  // namespace squash::platform
