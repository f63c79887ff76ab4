#pragma once
// Runs a program as a child process for tests, in a directory of the test's choosing, in
// a session of its own (so with no controlling terminal), capturing what it writes.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/failure_lines.hpp"
#include "testkit/waiting.hpp"

namespace squash::testkit {

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit by itself
  int signal = 0;        // the signal that ended it, if one did
  std::string out;       // standard output
  std::string err;       // standard error
};

// A started child: its process and the read ends of its standard output and error.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::size_t err_capacity = 0;  // of the standard error pipe, when it was made small
  std::size_t err_filler = 0;    // bytes put in that pipe before the child started
};

// Starts `argv` in `cwd` in a session of its own, with standard input from /dev/null and
// only the three standard streams open. `in_child`, when given, runs in the child just
// before the program starts (to lower a limit or drop privileges); it may end the child
// with _exit to report that it could not. With `err_room`, standard error is a pipe of
// the smallest size with only that many bytes free, so that the child blocks in the
// write that would pass them until the pipe is read.
inline Child start_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::function<void()>& in_child = {},
                         std::optional<std::size_t> err_room = std::nullopt) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  Child child;
  if (err_room) {
    constexpr int SMALLEST_PIPE = 4096;
    const int capacity = ::fcntl(err[1], F_SETPIPE_SZ, SMALLEST_PIPE);
    if (capacity < 0 || static_cast<std::size_t>(capacity) < *err_room) {
      throw std::runtime_error("F_SETPIPE_SZ failed");
    }
    child.err_capacity = static_cast<std::size_t>(capacity);
    child.err_filler = child.err_capacity - *err_room;
    const std::string filler(child.err_filler, '-');
    if (::write(err[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
      throw std::runtime_error("filling the pipe failed");
    }
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (in_child) {
      in_child();
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  child.pid = pid;
  child.out = out[0];
  child.err = err[0];
  return child;
}

// Collects everything the child writes until it ends, and how it ended.
inline ChildResult finish_child(const Child& child) {
  ChildResult result;
  pollfd streams[] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* targets[] = {&result.out, &result.err};
  int open_streams = 2;
  while (open_streams > 0) {
    if (::poll(streams, 2, -1) < 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  result.err.erase(0, child.err_filler);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// Waits until `child`, started with a small standard error (`err_room`), has filled it:
// it then waits in the write that would pass it until the pipe is read. False after a
// generous while.
inline bool wait_until_error_pipe_full(const Child& child) {
  return wait_until([&child] {
    int queued = 0;
    ::ioctl(child.err, FIONREAD, &queued);
    return static_cast<std::size_t>(queued) >= child.err_capacity;
  });
}

// The child's exit status when it could not take on the unprivileged user or lower a
// limit.
inline constexpr int COULD_NOT_DROP = 125;
inline constexpr uid_t UNPRIVILEGED_ID = 65534;  // the conventional "nobody"

// For a child: runs the program as a user without rights of its own; as that user
// already, as is.
inline void as_unprivileged_user() {
  if (::geteuid() != 0) {
    return;
  }
  if (::setgroups(0, nullptr) != 0 || ::setgid(UNPRIVILEGED_ID) != 0 ||
      ::setuid(UNPRIVILEGED_ID) != 0) {
    ::_exit(COULD_NOT_DROP);
  }
}

inline ChildResult run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                             const std::function<void()>& in_child = {}) {
  return finish_child(start_child(argv, cwd, in_child));
}

// A copy of a program in a fresh directory that every user may enter, for children that
// drop their privileges: the build tree may lie where only its owner can reach it (a
// checkout under a home directory of mode 0700). Removed with the object.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::filesystem::path& program) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "squash-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
    namespace fs = std::filesystem;
    constexpr fs::perms ANYONE_MAY_RUN = fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec;
    fs::permissions(dir_, ANYONE_MAY_RUN);
    path_ = dir_ / program.filename();
    fs::copy_file(program, path_);
    fs::permissions(path_, ANYONE_MAY_RUN);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  ~ProgramCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// `text` as one word of a POSIX shell, whatever it holds (blanks, quotes, `$`, any
// byte): in single quotes, each single quote of it written as '\''. The one way a test
// puts a path or a line into a shell's command.
inline std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char byte : text) {
    if (byte == '\'') {
      quoted += "'\\''";
    } else {
      quoted += byte;
    }
  }
  return quoted + "'";
}

struct ShellResult {
  std::string out;  // what the command wrote to standard output
  int status = -1;  // its exit status
};

// Runs `command` with the shell and collects its standard output.
inline ShellResult run_shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.out.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Whether the shell finds the command `name`.
inline bool command_available(const std::string& name) {
  return run_shell("command -v " + shell_quoted(name) + " >/dev/null 2>&1").status == 0;
}

}  // namespace squash::testkit
