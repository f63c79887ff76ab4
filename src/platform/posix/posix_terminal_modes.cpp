/*
 * Derives terminal modes, moves typed bytes out of and into the input queue, and writes until the
 * terminal refuses. The mode functions change a copy, so the caller's modes remain available for
 * restoring.
 */
#include "platform/posix/posix_terminal_modes.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace squash::platform {

termios run_modes_of(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  modes.c_lflag |= NOFLSH;
  return modes;
}

termios reading_modes_of(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0, a read of an empty queue returns 0 at once, which ends the loop in read_typed.
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  return modes;
}

std::string read_typed(int fd) {
  termios before{};
  if (::tcgetattr(fd, &before) != 0) {
    return {};
  }
  // TCSANOW leaves queued input in place, where TCSAFLUSH would discard it before the read.
  const termios raw = reading_modes_of(before);
  ::tcsetattr(fd, TCSANOW, &raw);
  std::string typed;
  char buffer[256];
  for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    typed.append(buffer, static_cast<std::size_t>(got));
  }
  ::tcsetattr(fd, TCSANOW, &before);
  return typed;
}

void put_back_typed(int fd, std::string_view keys) {
  for (char key : keys) {
    ::ioctl(fd, TIOCSTI, &key);
  }
}

bool is_foreground(int fd) {
  return ::tcgetpgrp(fd) == ::getpgrp();
}

void write_at_once(int fd, std::string_view bytes) {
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

}  // namespace squash::platform
