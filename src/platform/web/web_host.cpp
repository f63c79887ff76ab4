#include "platform/host.hpp"

#include "platform/web/web_file_system.hpp"

namespace squash::platform {

std::unique_ptr<FileSystem> host_file_system() {
  return std::make_unique<WebFileSystem>(web_folder());
}

// A page has no terminal: the progress lines go to the page as plain lines.
std::unique_ptr<Terminal> open_console_terminal() {
  return nullptr;
}

}  // namespace squash::platform
