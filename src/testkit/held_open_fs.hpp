#pragma once
// A user-space file system (FUSE) of the test's own, mounted on a fresh directory: a few
// books served from memory, one folder, and one book whose open is held until the test
// lets it go, as a hung server would hold it. Served by held_open_fs.py beside this file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/waiting.hpp"

namespace squash::testkit {

class HeldOpenFs {
 public:
  // What of the held book is held: its open, or any look at its name.
  enum class Hold : std::uint8_t { open, lookup };

  // Mounts the file system on `mountpoint` (an empty directory) with the book `held`
  // whose open (or whose every look, by `hold`) is held, the folder `folder` and the
  // books `books`. ready() tells whether it could be mounted here; why not, when it
  // could not.
  HeldOpenFs(const std::filesystem::path& mountpoint, const std::string& held,
             const std::string& folder, const std::vector<std::string>& books,
             Hold hold = Hold::open)
      : mountpoint_(mountpoint) {
    std::vector<std::string> argv{PYTHON, std::string(HELPER_DIR) + "/held_open_fs.py"};
    if (hold == Hold::lookup) {
      argv.emplace_back("--hold-lookup");
    }
    argv.insert(argv.end(), {mountpoint.string(), held, folder});
    argv.insert(argv.end(), books.begin(), books.end());
    std::vector<char*> args;
    for (std::string& arg : argv) {
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
      why_not_ = "no pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    release_ = in[1];
    told_ = out[0];
    complaints_ = err[0];
    if (!wait_for_line("ready")) {
      why_not_ = "no FUSE file system could be mounted here: " + drain(complaints_);
    }
  }
  HeldOpenFs(const HeldOpenFs&) = delete;
  HeldOpenFs& operator=(const HeldOpenFs&) = delete;
  // Lets the held open go, unmounts and ends the server.
  ~HeldOpenFs() {
    release();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::umount2(mountpoint_.c_str(), MNT_DETACH);
    ::close(told_);
    ::close(complaints_);
  }

  bool ready() const { return why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }

  // Lets the held open answer.
  void release() {
    if (release_ >= 0) {
      ::close(release_);
      release_ = -1;
    }
  }

  // The names opened so far, in order, as far as the server has told them.
  std::vector<std::string> opened() {
    pending_ += drain(told_);
    std::vector<std::string> names;
    for (const std::string& line : lines(pending_)) {
      if (line.starts_with("open ")) {
        names.push_back(line.substr(5));
      }
    }
    return names;
  }

 private:
  static constexpr const char* PYTHON = "/usr/bin/python3";

  // Everything the stream holds now, without waiting for more.
  static std::string drain(int fd) {
    std::string got;
    char buffer[4096];
    pollfd waiting{fd, POLLIN, 0};
    while (::poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN) != 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t from = 0;
    for (std::size_t end = 0; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      found.push_back(text.substr(from, end - from));
    }
    return found;
  }

  // Waits until the server has told `wanted` on a line of its own, or has ended.
  bool wait_for_line(const std::string& wanted) {
    constexpr int POLL_MS = 100;
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{told_, POLLIN, 0};
      if (::poll(&waiting, 1, POLL_MS) > 0) {
        char buffer[256];
        const ssize_t n = ::read(told_, buffer, sizeof buffer);
        if (n <= 0) {
          return false;  // the server ended
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (const std::string& line : lines(pending_)) {
          if (line == wanted) {
            return true;
          }
        }
      }
    }
    return false;
  }

  std::filesystem::path mountpoint_;
  pid_t pid_ = -1;
  int release_ = -1;
  int told_ = -1;
  int complaints_ = -1;
  std::string why_not_;
  std::string pending_;  // what the server told, as far as it has been read
};

}  // namespace squash::testkit
