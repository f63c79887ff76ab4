#include "platform/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cursor_report.hpp"
#include "platform/standard_streams.hpp"

namespace squash::platform {

std::unique_ptr<PosixTerminal> PosixTerminal::open_controlling() {
  UniqueFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::isatty(fd.get()) == 0) {
    return nullptr;
  }
  // A background job may not take the terminal over: its questions and mode changes
  // would stop it until it is brought to the foreground.
  if (::tcgetpgrp(fd.get()) != ::getpgrp()) {
    return nullptr;
  }
  return std::unique_ptr<PosixTerminal>(new PosixTerminal(std::move(fd)));
}

PosixTerminal::~PosixTerminal() {
  restore_modes();
}

TerminalSize PosixTerminal::size() const {
  winsize size{};
  if (::ioctl(fd_.get(), TIOCGWINSZ, &size) != 0) {
    return {};
  }
  return {size.ws_row, size.ws_col};
}

std::optional<TerminalCursor> PosixTerminal::ask_cursor(std::chrono::milliseconds timeout) {
  termios before{};
  if (::tcgetattr(fd_.get(), &before) != 0) {
    return std::nullopt;
  }
  termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) {
    return std::nullopt;
  }
  send(CURSOR_QUERY);

  std::string input;
  std::optional<CursorReport> report;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!report) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd wait{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[64];
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    input.append(buffer, static_cast<std::size_t>(got));
    report = find_cursor_report(input);
  }

  // Keys that came with the answer go back to the queue; a host that forbids it loses them.
  if (report) {
    input.erase(report->begin, report->end - report->begin);
  }
  for (char key : input) {
    ::ioctl(fd_.get(), TIOCSTI, &key);
  }
  ::tcsetattr(fd_.get(), TCSANOW, &before);
  if (!report) {
    return std::nullopt;
  }
  return TerminalCursor{report->row, report->column};
}

void PosixTerminal::set_run_modes() {
  termios modes{};
  if (::tcgetattr(fd_.get(), &modes) != 0) {
    return;
  }
  if (!saved_) {
    saved_ = modes;
  }
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  modes.c_lflag |= NOFLSH;
  ::tcsetattr(fd_.get(), TCSANOW, &modes);
}

void PosixTerminal::restore_modes() {
  if (saved_) {
    ::tcsetattr(fd_.get(), TCSANOW, &*saved_);
    saved_.reset();
  }
}

void PosixTerminal::send(std::string_view bytes) {
  write_whole(fd_.get(), bytes);
}

void PosixTerminal::discard_input() {
  ::tcflush(fd_.get(), TCIFLUSH);
}

}  // namespace squash::platform
