/*
 * Keeps descriptors 0, 1 and 2 occupied, and writes to the last two through one shared loop that
 * drops what a stream refuses.
 */
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace squash::platform {

void fill_closed_standard_streams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Reading the descriptor flags changes nothing on an open stream; EBADF alone marks a closed
    // one.
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free number is `fd` itself: every one below it is open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // If an earlier open failed, a lower number is still free and is given here instead.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // Zero ends the loop too, or it could spin without progress.
    if (put <= 0) {
      return;
    }
    // After a short write, say 4 of 10 bytes, the loop goes on with the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void write_to_standard_error(std::string_view bytes) {
  write_whole(STDERR_FILENO, bytes);
}

void write_to_standard_output(std::string_view bytes) {
  write_whole(STDOUT_FILENO, bytes);
}

}  // namespace squash::platform
