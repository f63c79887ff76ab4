#include "platform/posix/posix_terminal_rescue.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace squash::platform {
namespace {

constexpr std::size_t HAND_BACK_BYTES = 64;

struct Bytes {
  std::array<char, HAND_BACK_BYTES> data{};
  std::size_t length = 0;
};

// Two copies of the bytes: the main flow writes the one not in use, then makes it the one
// in use, so that a handler never finds a copy half written.
struct Rescue {
  int fd = -1;
  termios found{};
  std::array<Bytes, 2> bytes{};
  std::atomic<int> current{0};
  std::atomic<bool> taken{false};
};
Rescue rescue;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace

void rescue_taken_over(int fd, const termios& found) {
  rescue.taken = false;
  rescue.fd = fd;
  rescue.found = found;
  rescue.taken = true;
}

void rescue_hand_back_bytes(std::string_view bytes) {
  const int next = 1 - rescue.current.load();
  Bytes& into = rescue.bytes.at(static_cast<std::size_t>(next));
  into.length = std::min(bytes.size(), into.data.size());
  std::memcpy(into.data.data(), bytes.data(), into.length);
  rescue.current = next;
}

void rescue_handed_back() {
  rescue.taken = false;
}

void rescue_terminal(Typeahead typed) {
  if (!rescue.taken || ::tcgetpgrp(rescue.fd) != ::getpgrp()) {
    return;
  }
  const int saved_errno = errno;
  if (typed == Typeahead::discard) {
    ::tcflush(rescue.fd, TCIFLUSH);
  }
  ::tcsetattr(rescue.fd, TCSANOW, &rescue.found);
  const Bytes& shown = rescue.bytes[static_cast<std::size_t>(rescue.current.load())];
  // The terminal's descriptor never waits: what it does not take at once is dropped.
  const char* at = shown.data.data();
  std::size_t left = shown.length;
  while (left > 0) {
    const ssize_t put = ::write(rescue.fd, at, left);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      break;
    }
    at += put;
    left -= static_cast<std::size_t>(put);
  }
  rescue.taken = false;
  errno = saved_errno;
}

}  // namespace squash::platform
