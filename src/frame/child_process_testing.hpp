#pragma once
// Runs a program as a child process for tests, in a directory of the test's choosing, in
// a session of its own (so with no controlling terminal), capturing what it writes.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/temp_dir_testing.hpp"

namespace squash::frame {

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit by itself
  int signal = 0;        // the signal that ended it, if one did
  std::string out;       // standard output
  std::string err;       // standard error
};

inline ChildResult run_child(const std::vector<std::string>& argv,
                             const std::filesystem::path& cwd) {
  const platform::ScopedTempDir capture_dir;  // holds the captured streams, apart from cwd
  const std::string out_path = (capture_dir.path() / "out").string();
  const std::string err_path = (capture_dir.path() / "err").string();
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ChildResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = platform::read_file(out_path).value_or("");
  result.err = platform::read_file(err_path).value_or("");
  return result;
}

}  // namespace squash::frame
