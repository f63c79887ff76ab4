// The process of a run in a web page: no signals, no terminal, no directory but the folder
// the user picked, and nothing handed over but what the page names.

#include "platform/conventions.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "platform/web/web_folder.hpp"

namespace squash::platform {

namespace {

// What a directory other than the folder answers: the page has no other.
constexpr const char* NO_SUCH_DIRECTORY = "No such file or directory";

}  // namespace

void ignore_write_failure_signals() {}

bool started_in_a_console_of_its_own() {
  return false;
}

void wait_for_a_key() {}

std::optional<std::string> enter_directory(const std::string& path) {
  if (path == ".") {
    return std::nullopt;
  }
  return std::string(NO_SUCH_DIRECTORY);
}

// The page has no break: a run it no longer wants ends with its worker.
BreakSignalHandler::BreakSignalHandler(void (* /*handler*/)(int signal), int (* /*pending*/)()) {}
BreakSignalHandler::~BreakSignalHandler() = default;

void end_by_signal(int /*signal*/) {}

HostFamily host_family() {
  return HostFamily::posix;
}

std::optional<std::string> whole_path(const std::string& path) {
  return path;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

OutputLook look_at_output(const std::string& path) {
  if (path == "-") {
    return {STANDARD_OUTPUT};
  }
  return {};
}

bool current_directory_removed() {
  return false;
}

std::optional<std::string> current_directory() {
  return web_folder().name;
}

}  // namespace squash::platform
