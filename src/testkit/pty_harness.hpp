#pragma once
// For tests on a pseudo-terminal of the test's own: the program started on it as a
// foreground or background job, what it showed, and what it left queued for the shell.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/posix_unique_fd.hpp"
#include "testkit/waiting.hpp"

namespace squash::testkit {

namespace fs = std::filesystem;

// Reads from `fd` onto `shown` until it ends with `end`; false when the output stops for
// a generous while first, or ends.
inline bool read_until(int fd, const std::string& end, std::string& shown) {
  constexpr int PATIENCE_MS = 30'000;  // for each piece of output; a hung run fails the test
  char buffer[4096];
  pollfd wait{fd, POLLIN, 0};
  while (!shown.ends_with(end) && ::poll(&wait, 1, PATIENCE_MS) == 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown.ends_with(end);
}

// Reads from `fd` onto `shown` until it holds `text` anywhere; false when the output
// stops for a generous while first, or ends.
inline bool read_until_found(int fd, const std::string& text, std::string& shown) {
  constexpr int PATIENCE_MS = 30'000;  // for each piece of output; a hung run fails the test
  char buffer[4096];
  pollfd wait{fd, POLLIN, 0};
  while (shown.find(text) == std::string::npos && ::poll(&wait, 1, PATIENCE_MS) == 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  return shown.find(text) != std::string::npos;
}

// Whether two sets of a terminal's modes are the same, field by field: the bytes between
// the fields of termios are no mode, and the C library leaves them as it finds them.
inline bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// What a run on a pseudo-terminal of the test's own showed, and how it ended.
struct PtyRun {
  std::string shown;   // every byte the terminal sent out: the program's, and echoes
  std::string queued;  // typed keys left for whatever reads the terminal next
  int status = -1;     // the exit status; -1 when it did not exit by itself
  termios before{};
  termios after{};
};

// A pseudo-terminal of the test's own, of `rows` x `columns` (0: a size it does not
// report); the test holds both ends.
struct Pty {
  Pty(unsigned short rows, unsigned short columns) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    ::close(master);
    ::close(slave);
  }

  int master = -1;
  int slave = -1;
};

// Starts `program` in `dir` with `pty` as its controlling terminal and its standard
// streams, as the terminal's foreground job or, with `background`, in a process group
// of its own (a background job of the terminal's session). TERM is `term`, or unset
// when that is null; the rest of the environment is the test's. No core is written.
// `args` follow the program's name; standard output is `output` where one is given.
inline pid_t start_on_pty(const fs::path& program, const Pty& pty, const fs::path& dir,
                          bool background = false, const char* term = "xterm",
                          const std::vector<std::string>& args = {}, int output = -1) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("TERM=")) {
      environment.emplace_back(*variable);
    }
  }
  if (term != nullptr) {
    environment.push_back(std::string("TERM=") + term);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setsid();
    if (::ioctl(pty.slave, TIOCSCTTY, 0) != 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(pty.slave, STDIN_FILENO);
    ::dup2(output >= 0 ? output : pty.slave, STDOUT_FILENO);
    ::dup2(pty.slave, STDERR_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (background) {
      const pid_t job = ::fork();
      if (job != 0) {
        int job_status = 0;
        ::waitpid(job, &job_status, 0);
        ::_exit(WIFEXITED(job_status) ? WEXITSTATUS(job_status) : 126);
      }
      ::setpgid(0, 0);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of the child `pid` once it ends; -1 when it did not exit by itself.
inline int exit_status_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The typed keys that wait in the terminal for whatever reads it next, read out.
inline std::string read_queued(const Pty& pty) {
  ::fcntl(pty.slave, F_SETFL, O_NONBLOCK);
  std::string queued;
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(pty.slave, buffer, sizeof buffer)) > 0;) {
    queued.append(buffer, static_cast<std::size_t>(got));
  }
  return queued;
}

// Runs `program` in `dir` on a pseudo-terminal of `rows` x `columns` that never answers
// the cursor query, in the foreground or the background as start_on_pty says. `typed` is
// typed before the program starts, with TERM as start_on_pty takes it. The run ends with
// `expected_end` in its output, or is killed.
inline PtyRun run_on_pty(const fs::path& program, const fs::path& dir, unsigned short rows,
                         unsigned short columns, bool background, const std::string& expected_end,
                         const std::string& typed = "", const char* term = "xterm") {
  PtyRun run;
  const Pty pty(rows, columns);
  ::tcgetattr(pty.slave, &run.before);
  if (::write(pty.master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    ADD_FAILURE() << "typing failed";
  }
  // The terminal echoes typed keys in its own time: wait for the echo, so that the keys
  // are typed (and echoed) before the program starts, as a user's would be.
  std::string echo = typed;
  for (std::size_t at = echo.find('\n'); at != std::string::npos; at = echo.find('\n', at + 2)) {
    echo.replace(at, 1, "\r\n");
  }
  if (!read_until(pty.master, echo, run.shown)) {
    ADD_FAILURE() << "the typed keys were not echoed";
  }
  const pid_t pid = start_on_pty(program, pty, dir, background, term);
  if (!read_until(pty.master, expected_end, run.shown)) {
    ::kill(pid, SIGKILL);
  }
  run.status = exit_status_of(pid);
  ::tcgetattr(pty.slave, &run.after);
  run.queued = read_queued(pty);
  return run;
}

// Everything the terminal at `fd` has to give at this moment.
inline std::string read_available(int fd) {
  std::string bytes;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, 0) == 1) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Waits until the terminal's output is stopped (by Ctrl+S): a write to it would wait.
inline bool wait_until_output_stopped(const Pty& pty) {
  const platform::UniqueFd probe(::open(::ttyname(pty.slave), O_WRONLY | O_NOCTTY | O_NONBLOCK));
  return wait_until([&probe] { return ::write(probe.get(), "#", 1) < 0 && errno == EAGAIN; },
                    std::chrono::milliseconds(1));
}

// Waits until the terminal's output flows again (after Ctrl+Q): a write to it is taken.
inline bool wait_until_output_flows(const Pty& pty) {
  const platform::UniqueFd probe(::open(::ttyname(pty.slave), O_WRONLY | O_NOCTTY | O_NONBLOCK));
  return wait_until([&probe] { return ::write(probe.get(), "#", 1) == 1; },
                    std::chrono::milliseconds(1));
}

}  // namespace squash::testkit
