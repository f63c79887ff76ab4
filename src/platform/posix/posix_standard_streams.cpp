#include "platform/standard_streams.hpp"

#include "platform/posix/posix_break_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace squash::platform {

ClosedStreams fill_closed_standard_streams() {
  ClosedStreams closed;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    (fd == STDIN_FILENO ? closed.input : fd == STDOUT_FILENO ? closed.output : closed.error) = true;
    // The lowest free number is `fd` itself: every one below it is open by now.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

namespace {

// Writes all of `bytes` to descriptor `fd`, going on after interruptions. Gives 0 when
// every byte went out; else the host's error for the refusal (ENOSPC for a stream that
// took nothing), the rest being lost. Takes no memory.
int write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      return errno;
    }
    if (put == 0) {
      return ENOSPC;  // a stream that takes nothing is full
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace

void write_to_standard_error(std::string_view bytes) {
  static_cast<void>(write_whole(STDERR_FILENO, bytes));
}

StreamWrite write_to_standard_error(std::string_view bytes, const std::function<bool()>& give_up) {
  if (give_up()) {
    return StreamWrite::gave_up;
  }
  // The stream's description is shared with whoever started the process, so it stays
  // blocking, and the write waits in write(2) itself: a break from here on ends the
  // process there, by its signal.
  const WriteEndedByBreak ended_by_break;
  static_cast<void>(write_whole(STDERR_FILENO, bytes));
  return StreamWrite::whole;
}

std::optional<std::string> write_to_standard_output(std::string_view bytes) {
  if (const int error = write_whole(STDOUT_FILENO, bytes); error != 0) {
    return std::string(std::strerror(error));
  }
  return std::nullopt;
}

std::string closed_stream_words() {
  return std::strerror(EBADF);
}

}  // namespace squash::platform
