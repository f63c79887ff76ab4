#pragma once
// What happened to a directory's entries while a test watched (inotify, POSIX): which
// names were opened, or closed after being open for writing.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace squash::testkit {

class FileEvents {
 public:
  // Watches the entries of `dir` for the events of `mask` (IN_OPEN, IN_CLOSE_WRITE).
  FileEvents(const std::filesystem::path& dir, std::uint32_t mask)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), mask) >= 0;
  }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;
  ~FileEvents() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  // Whether the host watches: false where it has no inotify to give.
  bool watching() const { return watching_; }

  // The names the events came for since the watch began or the last call.
  std::set<std::string> names() const {
    std::set<std::string> found;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got = 0; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) {
          found.insert(event->name);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return found;
  }

 private:
  int fd_;
  bool watching_ = false;
};

}  // namespace squash::testkit
