#include "platform/host.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_terminal.hpp"

namespace squash::platform {

std::unique_ptr<FileSystem> host_file_system() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<Terminal> open_console_terminal() {
  // A TERM that is unset, empty or "dumb" (an editor's shell buffer, a serial console)
  // shows escape sequences raw.
  const char* const term = std::getenv("TERM");
  if (term == nullptr || std::string_view(term).empty() || std::string_view(term) == "dumb") {
    return nullptr;
  }
  return PosixTerminal::open_controlling();
}

}  // namespace squash::platform
