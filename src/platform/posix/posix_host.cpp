#include "platform/host.hpp"

#include <optional>
#include <string>

#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_terminal.hpp"
#include "platform/process.hpp"

namespace squash::platform {

std::unique_ptr<FileSystem> host_file_system() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<Terminal> open_console_terminal() {
  // A TERM that is unset, empty or "dumb" (an editor's shell buffer, a serial console)
  // shows escape sequences raw.
  const std::optional<std::string> term = environment_value("TERM");
  if (!term || term->empty() || *term == "dumb") {
    return nullptr;
  }
  return PosixTerminal::open_controlling();
}

}  // namespace squash::platform
