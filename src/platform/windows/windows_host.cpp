#include "platform/host.hpp"
#include "platform/windows/windows_console.hpp"
#include "platform/windows/windows_file_system.hpp"

namespace squash::platform {

std::unique_ptr<FileSystem> host_file_system() {
  return std::make_unique<WindowsFileSystem>();
}

std::unique_ptr<Terminal> open_console_terminal() {
  // A console draws by its own calls, whatever TERM says.
  return WindowsConsole::open_standard_error();
}

}  // namespace squash::platform
