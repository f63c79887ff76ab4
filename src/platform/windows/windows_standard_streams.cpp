#include <array>
#include <atomic>
#include <limits>

#include "platform/standard_streams.hpp"
#include "platform/windows/windows_api.hpp"
#include "platform/windows/windows_break_events.hpp"
#include "platform/windows/windows_host_errors.hpp"

namespace squash::platform {

ClosedStreams fill_closed_standard_streams() {
  ClosedStreams closed;
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD stream : streams) {
    const HANDLE found = ::GetStdHandle(stream);
    if (found != nullptr && found != INVALID_HANDLE_VALUE) {
      continue;
    }
    (stream == STD_INPUT_HANDLE    ? closed.input
     : stream == STD_OUTPUT_HANDLE ? closed.output
                                   : closed.error) = true;
    const DWORD rights = stream == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE nothing = ::CreateFileW(L"NUL", rights, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (nothing != INVALID_HANDLE_VALUE) {
      ::SetStdHandle(stream, nothing);
    }
  }
  return closed;
}

namespace {

// The UTF-16 units a console write takes at most, on the stack.
constexpr std::size_t CONSOLE_PIECE = 512;
// The bytes a write to standard error in a file or a pipe takes at most, on the stack,
// its line ends made CR LF.
constexpr std::size_t CRLF_PIECE = 1024;

// How many of the first bytes of `bytes` (at most `most`, at least one) end on a whole
// UTF-8 character, unless the first character itself is longer.
std::size_t utf8_piece(std::string_view bytes, std::size_t most) {
  if (bytes.size() <= most) {
    return bytes.size();
  }
  std::size_t end = most;
  const auto continuation = [&](std::size_t at) {
    return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80;
  };
  while (end > 0 && continuation(end)) {
    --end;
  }
  return end == 0 ? most : end;
}

// The main thread while it writes to standard error and a break may cut the write short;
// null while it does not. The break handler runs on a thread of its own.
std::atomic<HANDLE> writing_thread = nullptr;

// Writes all of `bytes` to `stream`. Gives 0 when every byte went out; else the host's
// code for the refusal, the rest being lost: ERROR_OPERATION_ABORTED when `give_up` said
// so before a write, or a break cut a write short. While `cut_by` is given, each write
// is marked as one a break may cut, from before give_up is asked: a break that comes
// after the question finds it marked, and cancels it until it has ended. Takes no memory.
DWORD write_whole(DWORD stream, std::string_view bytes,
                  const std::function<bool()>* give_up = nullptr, HANDLE cut_by = nullptr) {
  const HANDLE to = ::GetStdHandle(stream);
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(to, &mode) != 0;
  while (!bytes.empty()) {
    writing_thread = cut_by;
    if (give_up != nullptr && (*give_up)()) {
      writing_thread = nullptr;
      return ERROR_OPERATION_ABORTED;
    }
    DWORD put = 0;
    BOOL wrote = 0;
    if (console) {
      // A console shows characters, not bytes in its code page: the UTF-8 is written as
      // UTF-16, a piece that ends on a whole character at a time.
      std::array<wchar_t, CONSOLE_PIECE> wide{};
      const std::size_t piece = utf8_piece(bytes, CONSOLE_PIECE / 2);
      const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(piece),
                                              wide.data(), static_cast<int>(wide.size()));
      DWORD shown = 0;
      wrote = ::WriteConsoleW(to, wide.data(), static_cast<DWORD>(units), &shown, nullptr);
      put = wrote != 0 && shown == static_cast<DWORD>(units) ? static_cast<DWORD>(piece) : 0;
    } else if (stream == STD_ERROR_HANDLE) {
      // Standard error in a file or a pipe ends its lines with CR LF, as standard output
      // does: a piece at a time through the stack, each LF with its CR before it.
      std::array<char, CRLF_PIECE> piece{};
      std::size_t filled = 0;
      std::size_t taken = 0;
      while (taken < bytes.size() && filled + 2 <= piece.size()) {
        if (bytes[taken] == '\n' && (taken == 0 || bytes[taken - 1] != '\r')) {
          piece[filled++] = '\r';
        }
        piece[filled++] = bytes[taken++];
      }
      DWORD sent = 0;
      wrote = ::WriteFile(to, piece.data(), static_cast<DWORD>(filled), &sent, nullptr);
      put = wrote != 0 && sent == filled ? static_cast<DWORD>(taken) : 0;
    } else {
      const DWORD ask = static_cast<DWORD>(
          std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
      wrote = ::WriteFile(to, bytes.data(), ask, &put, nullptr);
    }
    writing_thread = nullptr;
    if (wrote == 0) {
      return ::GetLastError();
    }
    if (put == 0) {
      return ERROR_DISK_FULL;  // a stream that takes nothing is full
    }
    bytes.remove_prefix(put);
  }
  return 0;
}

}  // namespace

void write_to_standard_error(std::string_view bytes) {
  static_cast<void>(write_whole(STD_ERROR_HANDLE, bytes));
}

StreamWrite write_to_standard_error(std::string_view bytes, const std::function<bool()>& give_up) {
  HANDLE self = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (::DuplicateHandle(process, ::GetCurrentThread(), process, &self, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
    self = nullptr;
  }
  const DWORD error = write_whole(STD_ERROR_HANDLE, bytes, &give_up, self);
  if (self != nullptr) {
    ::CloseHandle(self);
  }
  return error == ERROR_OPERATION_ABORTED ? StreamWrite::gave_up : StreamWrite::whole;
}

void cut_write_to_standard_error_from_handler() {
  // A write about to start would miss a single cancel: the handler cancels until the
  // main thread says the write has ended.
  constexpr DWORD RETRY_MILLISECONDS = 1;
  for (HANDLE thread = writing_thread.load(); thread != nullptr; thread = writing_thread.load()) {
    ::CancelSynchronousIo(thread);
    ::Sleep(RETRY_MILLISECONDS);
  }
}

std::optional<std::string> write_to_standard_output(std::string_view bytes) {
  // A text's lines end with CR LF on Windows, as Notepad and cmd's type expect.
  std::string text;
  for (const char byte : bytes) {
    if (byte == '\n') {
      text += '\r';
    }
    text += byte;
  }
  if (const DWORD error = write_whole(STD_OUTPUT_HANDLE, text); error != 0) {
    return std::string(win32_words(error));
  }
  return std::nullopt;
}

std::string closed_stream_words() {
  return win32_words(ERROR_INVALID_HANDLE);
}

}  // namespace squash::platform
