#include "platform/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace squash::platform {

void ignore_write_failure_signals() {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) {
    return std::nullopt;
  }
  return std::string(std::strerror(errno));
}

BreakSignalHandler::BreakSignalHandler(void (*handler)(int signal)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(BREAK_SIGNALS); ++i) {
    ::sigaction(BREAK_SIGNALS[i], &action, &previous_[i]);
    // A signal ignored when the process started (a background job of a script, nohup)
    // stays ignored, as the one who started the process asked.
    if (previous_[i].sa_handler == SIG_IGN) {
      ::sigaction(BREAK_SIGNALS[i], &previous_[i], nullptr);
    }
  }
}

BreakSignalHandler::~BreakSignalHandler() {
  for (std::size_t i = 0; i < std::size(BREAK_SIGNALS); ++i) {
    ::sigaction(BREAK_SIGNALS[i], &previous_[i], nullptr);
  }
}

}  // namespace squash::platform
