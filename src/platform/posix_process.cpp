#include "platform/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/posix_break_signals.hpp"
#include "platform/posix_trusted_path.hpp"
#include "platform/standard_streams.hpp"

namespace squash::platform {

void ignore_write_failure_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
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

// The handler that records a break, while a BreakSignalHandler lives, and the handling
// of the break signals that it found.
void (*break_recorder)(int signal) = nullptr;
struct sigaction previous[std::size(BREAK_SIGNALS)]{};

extern "C" void on_break_signal(int signal) {
  const int saved_errno = errno;
  if (break_recorder != nullptr) {
    break_recorder(signal);
  }
  errno = saved_errno;
  // The break is recorded: a console write that waits gives up now.
  cut_write_to_standard_error();
}

}  // namespace

BreakSignalHandler::BreakSignalHandler(void (*handler)(int signal)) {
  break_recorder = handler;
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
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

bool is_absolute_path(const std::string& path) {
  return path.starts_with('/');
}

std::string path_from(const std::string& base, const std::string& path) {
  return base + "/" + path;
}

PathParts split_path(const std::string& path) {
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) {
    return {".", path};
  }
  return {last == 0 ? "/" : path.substr(0, last), path.substr(last + 1)};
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

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

BreakSignalHandler::~BreakSignalHandler() {
  for (std::size_t i = 0; i < std::size(BREAK_SIGNALS); ++i) {
    ::sigaction(BREAK_SIGNALS[i], &previous[i], nullptr);
  }
  break_recorder = nullptr;
}

}  // namespace squash::platform
