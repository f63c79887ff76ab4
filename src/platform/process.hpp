#pragma once
// Process-wide settings of the host that the run depends on.

#include <csignal>
#include <optional>
#include <span>
#include <string>

namespace squash::platform {

// Ignores the signals that would otherwise kill the process in the middle of a run for
// a failure it handles itself: a file-size limit then shows as a full disk (a short
// write), and a closed pipe on standard error as a console that takes nothing.
void ignore_write_failure_signals();

// Makes `path` the current directory. Nothing when it is; else why not, in the host's
// words (such as "No such file or directory").
std::optional<std::string> enter_directory(const std::string& path);

// The host's signals that stand for the break key: the terminal's interrupt key, a
// request to terminate, and the terminal hanging up.
inline constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Sends the break signals to a handler for as long as the object lives, then puts back
// the handling found. A signal that was ignored at start stays ignored. The handler runs
// asynchronously: it may only record the signal. After it, a write to standard error that
// waits for room is cut short (see write_to_standard_error).
class BreakSignalHandler {
 public:
  explicit BreakSignalHandler(void (*handler)(int signal));
  BreakSignalHandler(const BreakSignalHandler&) = delete;
  BreakSignalHandler& operator=(const BreakSignalHandler&) = delete;
  ~BreakSignalHandler();

 private:
  struct sigaction previous_[std::size(BREAK_SIGNALS)]{};
};

// Ends the process by `signal` with its default action, as if it had never been caught,
// so that the parent sees a death by that signal (a shell loop or make then stops too).
// Returns only where the host does not end the process for it.
void end_by_signal(int signal);

// The path of the current directory; nothing when the host cannot tell it.
std::optional<std::string> current_directory();

// The value of the environment variable `name`; nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

}  // namespace squash::platform
