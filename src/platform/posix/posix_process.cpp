#include "platform/conventions.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix_break_signals.hpp"
#include "platform/posix/posix_terminal_rescue.hpp"
#include "platform/posix/posix_trusted_path.hpp"

namespace squash::platform {

// The status of a process that dies of `signal` as a shell shows it, 128 + the signal.
constexpr int BREAK_EXIT_BASE_STATUS = 128;

namespace {

// Whether SIGPIPE had its default as the process started: a reader that goes away then
// ends the process by it, as it ends cat or grep.
bool broken_pipe_kills = false;

}  // namespace

bool started_in_a_console_of_its_own() {
  return false;  // a terminal always has the shell, or whatever started the program, on it
}

void wait_for_a_key() {}

void ignore_write_failure_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  broken_pipe_kills = std::signal(SIGPIPE, SIG_IGN) == SIG_DFL;
}

std::optional<std::string> enter_directory(const std::string& path) {
  // Walked a name at a time, so that a link of another user on the way is never followed.
  const TrustedOpen folder = open_trusted(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder.link_owner) {
    return std::string(untrusted_link_words(folder));
  }
  if (!folder.fd) {
    return std::string(std::strerror(folder.error));
  }
  if (::fchdir(folder.fd.get()) != 0) {
    return std::string(std::strerror(errno));
  }
  return std::nullopt;
}

namespace {

// The handler that records a break and tells whether one is pending, while a
// BreakSignalHandler lives, and the handling of the break signals that it found.
void (*break_recorder)(int signal) = nullptr;
int (*pending_break)() = nullptr;
struct sigaction previous[std::size(BREAK_SIGNALS)]{};
// How many writes that a break ends are under way.
volatile std::sig_atomic_t ending_writes = 0;

// Ends the process by `signal`, as its default does, the terminal put back first.
// Async-signal-safe.
[[noreturn]] void die_by(int signal) {
  // The keys typed ahead of a break are not for whatever reads the terminal next.
  rescue_terminal(Typeahead::discard);
  end_by_signal(signal);
  ::_exit(BREAK_EXIT_BASE_STATUS + signal);  // not reached: the signal ends the process
}

extern "C" void on_break_signal(int signal) {
  const int saved_errno = errno;
  if (break_recorder != nullptr) {
    break_recorder(signal);
  }
  if (ending_writes > 0) {
    die_by(signal);
  }
  errno = saved_errno;
}

}  // namespace

sigset_t break_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : BREAK_SIGNALS) {
    sigaddset(&set, signal);
  }
  return set;
}

bool break_is_pending() {
  return pending_break != nullptr && pending_break() != 0;
}

int signal_for_broken_pipe() {
  if (pending_break != nullptr) {
    if (const int signal = pending_break(); signal != 0) {
      return signal;
    }
  }
  return broken_pipe_kills ? SIGPIPE : 0;
}

WriteEndedByBreak::WriteEndedByBreak() {
  ending_writes = ending_writes + 1;
  // Pending already: the write is not begun, and would wait for ever.
  if (pending_break != nullptr) {
    if (const int signal = pending_break(); signal != 0) {
      die_by(signal);
    }
  }
}

WriteEndedByBreak::~WriteEndedByBreak() {
  ending_writes = ending_writes - 1;
}

BreakSignalHandler::BreakSignalHandler(void (*handler)(int signal), int (*pending)()) {
  break_recorder = handler;
  pending_break = pending;
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(BREAK_SIGNALS); ++i) {
    ::sigaction(BREAK_SIGNALS[i], &action, &previous[i]);
    // A signal ignored when the process started (a background job of a script, nohup)
    // stays ignored, as the one who started the process asked.
    if (previous[i].sa_handler == SIG_IGN) {
      ::sigaction(BREAK_SIGNALS[i], &previous[i], nullptr);
    }
  }
}

void end_by_signal(int signal) {
  struct sigaction fallen {};
  fallen.sa_handler = SIG_DFL;
  sigemptyset(&fallen.sa_mask);
  ::sigaction(signal, &fallen, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

HostFamily host_family() {
  return HostFamily::posix;
}

std::optional<std::string> whole_path(const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  std::optional<std::string> whole = current_directory();
  if (whole) {
    *whole += "/" + path;
  }
  return whole;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool current_directory_removed() {
  struct stat st {};
  return ::stat(".", &st) == 0 && st.st_nlink == 0;
}

std::optional<std::string> current_directory() {
  char* const path = ::getcwd(nullptr, 0);
  if (path == nullptr) {
    return std::nullopt;
  }
  std::string copy(path);
  std::free(path);
  return copy;
}

namespace {

bool is_stream_mode(mode_t mode) {
  return S_ISFIFO(mode) || S_ISSOCK(mode);
}

}  // namespace

OutputLook look_at_output(const std::string& path) {
  struct stat st {};
  if (path == "-") {
    return {STANDARD_OUTPUT, ::fstat(STDOUT_FILENO, &st) == 0 && is_stream_mode(st.st_mode)};
  }
  // A look at the name (O_PATH) opens nothing, so that a FIFO is not waited on.
  const TrustedOpen looked = open_trusted(path, O_PATH | O_CLOEXEC);
  if (looked.own_descriptor) {
    const int number = *looked.own_descriptor;
    // Open still, now that the walk has closed what it opened: one handed over (nothing
    // else was opened before the look), not one of the walk's own.
    if (::fstat(number, &st) == 0) {
      return {number, is_stream_mode(st.st_mode)};
    }
    return {};
  }
  const bool fifo = looked.found && S_ISFIFO(looked.found->st_mode);
  return {std::nullopt, looked.found && is_stream_mode(looked.found->st_mode), fifo};
}

BreakSignalHandler::~BreakSignalHandler() {
  break_recorder = nullptr;
  pending_break = nullptr;
  for (std::size_t i = 0; i < std::size(BREAK_SIGNALS); ++i) {
    ::sigaction(BREAK_SIGNALS[i], &previous[i], nullptr);
  }
  break_recorder = nullptr;
}

}  // namespace squash::platform
