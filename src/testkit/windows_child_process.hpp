#pragma once
// Runs a program of the build as a child on Windows, in a directory of the test's
// choosing, with its standard output and error caught in files.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/windows_api.hpp"
#include "platform/windows/windows_unique_handle.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::testkit {

struct WindowsChildResult {
  DWORD exit_status = 0;
  std::string out;
  // Standard error with its CR LF line ends read as LF, as the tests' expected texts are
  // written; `err_as_written` as the program wrote it.
  std::string err;
  std::string err_as_written;
};

// `text` with every CR LF read as LF.
inline std::string lf_line_ends(const std::string& text) {
  std::string lf;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n') {
      lf += text[at];
    }
  }
  return lf;
}

// The path of `program` beside the running test program (the build puts them together).
inline std::filesystem::path beside_this_program(const std::wstring& program) {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(length);
  return std::filesystem::path(self).parent_path() / program;
}

// `argument` quoted for a Windows command line, as the C runtime splits one.
inline std::wstring quoted_argument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

inline platform::UniqueHandle inheritable(const std::filesystem::path& path, DWORD rights,
                                          DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return platform::UniqueHandle(
      ::CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Runs `program` with `arguments` in `directory`, its standard input NUL and its output
// and error in files of a directory of their own, or its error into `error` when given
// (a handle made inheritable). Waits up to a minute for it to end.
inline WindowsChildResult run_child(const std::filesystem::path& program,
                                    const std::vector<std::wstring>& arguments,
                                    const std::filesystem::path& directory,
                                    HANDLE error = nullptr) {
  const ScopedTempDir streams;
  const std::filesystem::path out_path = streams.path() / "out";
  const std::filesystem::path err_path = streams.path() / "err";
  const platform::UniqueHandle input = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const platform::UniqueHandle output = inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  const platform::UniqueHandle error_file = inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  std::wstring command = quoted_argument(program.wstring());
  for (const std::wstring& argument : arguments) {
    command += L" " + quoted_argument(argument);
  }
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = input.get();
  start.hStdOutput = output.get();
  start.hStdError = error != nullptr ? error : error_file.get();
  PROCESS_INFORMATION child{};
  if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.c_str(), &start, &child) == 0) {
    throw std::runtime_error("CreateProcessW failed");
  }
  const platform::UniqueHandle process(child.hProcess);
  const platform::UniqueHandle thread(child.hThread);
  constexpr DWORD A_MINUTE_IN_MILLISECONDS = 60'000;
  if (::WaitForSingleObject(process.get(), A_MINUTE_IN_MILLISECONDS) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 1);
    throw std::runtime_error("the child did not end within a minute");
  }
  WindowsChildResult result;
  ::GetExitCodeProcess(process.get(), &result.exit_status);
  result.out = read_file(out_path).value_or("<unreadable>");
  result.err_as_written = read_file(err_path).value_or("<unreadable>");
  result.err = lf_line_ends(result.err_as_written);
  return result;
}

}  // namespace squash::testkit
