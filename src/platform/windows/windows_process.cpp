#include <array>
#include <atomic>
#include <cstdlib>

#include "platform/conventions.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"
#include "platform/windows/windows_api.hpp"

#include <shellapi.h>

#include "platform/windows/windows_break_events.hpp"
#include "platform/windows/windows_host_errors.hpp"

namespace squash::platform {

void ignore_write_failure_signals() {
  // Windows has no signal for a closed pipe or a size limit: the write itself fails.
}

bool is_console_of_its_own(DWORD console_processes, bool error_on_console, bool under_wine) {
  return console_processes == 1 && error_on_console && !under_wine;
}

bool started_in_a_console_of_its_own() {
  // Room for two: one more tells that cmd or PowerShell shares the console.
  std::array<DWORD, 2> processes{};
  const DWORD count =
      ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
  DWORD mode = 0;
  const bool error_on_console = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const bool under_wine =
      ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return is_console_of_its_own(count, error_on_console, under_wine);
}

void wait_for_a_key() {
  const HANDLE keys = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(keys, &mode) == 0) {
    return;
  }
  ::FlushConsoleInputBuffer(keys);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (::ReadConsoleInputW(keys, &record, 1, &read) == 0 || read == 0) {
      return;
    }
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0) {
      return;
    }
  }
}

std::optional<std::string> enter_directory(const std::string& path) {
  const std::optional<std::wstring> wide = wide_name(path);
  if (!wide) {
    return std::string(win32_words(ERROR_INVALID_NAME));
  }
  if (::SetCurrentDirectoryW(wide->c_str()) != 0) {
    return std::nullopt;
  }
  return std::string(win32_words(::GetLastError()));
}

namespace {

// The numbers that stand for the console's events, as the signals they match stand on
// a POSIX host: the break key, and the console going away (a hang-up).
constexpr int INTERRUPT_NUMBER = 2;
constexpr int HANG_UP_NUMBER = 1;

// The handler that records a break, while a BreakSignalHandler lives. The console's
// handler runs on a thread of its own, so it is read and written atomically.
std::atomic<void (*)(int)> break_recorder = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  void (*const recorder)(int) = break_recorder.load();
  if (recorder == nullptr) {
    return FALSE;
  }
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      recorder(INTERRUPT_NUMBER);
      cut_write_to_standard_error_from_handler();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The console is going away: the run ends at its next break point, and the host
      // ends the process when this handler returns, so it waits for the run's end,
      // which ends the process first, as long as the host allows.
      recorder(HANG_UP_NUMBER);
      cut_write_to_standard_error_from_handler();
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BreakSignalHandler::BreakSignalHandler(void (*handler)(int signal), int (* /*pending*/)()) {
  break_recorder = handler;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

BreakSignalHandler::~BreakSignalHandler() {
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  break_recorder = nullptr;
}

void end_by_signal(int /*signal*/) {
  // Windows has no death by a signal: the exit status tells of the break.
}

HostFamily host_family() {
  return HostFamily::windows;
}

std::optional<std::string> whole_path(const std::string& path) {
  const std::optional<std::wstring> wide = wide_name(path);
  if (!wide) {
    return std::nullopt;
  }
  // As CreateFile would take it now: "D:name" in the current folder of drive D, "\\name"
  // in the root of the current drive, "name" in the current folder.
  const DWORD needed = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring whole(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide->c_str(), needed, whole.data(), nullptr);
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  whole.resize(length);
  return narrow_name(whole);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    arguments.push_back(narrow_name(wide[index]));
  }
  ::LocalFree(wide);
  return arguments;
}

PathParts split_path(const std::string& path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last == std::string::npos) {
    // "D:name" names a file in the current folder of drive D.
    if (path.size() >= 2 && path[1] == ':') {
      return {path.substr(0, 2), path.substr(2)};
    }
    return {".", path};
  }
  // "\name" and "C:\name" name a file in a root, which keeps its separator.
  const bool root = last == 0 || (last == 2 && path[1] == ':');
  return {path.substr(0, root ? last + 1 : last), path.substr(last + 1)};
}

bool current_directory_removed() {
  // Windows does not let a folder that a process stands in be removed.
  return false;
}

std::optional<std::string> current_directory() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring path(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, path.data());
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  path.resize(length);
  return narrow_name(path);
}

OutputLook look_at_output(const std::string& path) {
  // No name leads to a process's own handle on Windows: - is the one way.
  if (path == "-") {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return {STANDARD_OUTPUT, output != nullptr && output != INVALID_HANDLE_VALUE &&
                                 ::GetFileType(output) == FILE_TYPE_PIPE};
  }
  // A pipe has a name of its own on Windows: \\.\pipe\NAME.
  return {std::nullopt, path.starts_with("\\\\.\\pipe\\")};
}

}  // namespace squash::platform
