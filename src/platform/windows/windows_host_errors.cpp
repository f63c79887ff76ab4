#include "platform/windows/windows_host_errors.hpp"

#include <array>
#include <cstring>

#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

// The platform's codes 02h..21h are the Win32 codes of the same number.
constexpr std::uint32_t FIRST_SHARED_CODE = 0x02;
constexpr std::uint32_t LAST_SHARED_CODE = 0x21;

struct Win32Row {
  std::uint32_t code;
  ErrorCode platform;
};

// Win32 codes that the file calls give and that read otherwise than the platform code of
// their number, and the platform code each stands for: those above 21h, and 0Eh, which
// Win32 gives for memory where the platform keeps it reserved.
constexpr std::array WIN32_TABLE{
    Win32Row{ERROR_OUTOFMEMORY, ErrorCode::insufficient_memory},
    Win32Row{ERROR_BAD_NETPATH, ErrorCode::path_not_found},
    Win32Row{ERROR_BAD_NET_NAME, ErrorCode::path_not_found},
    Win32Row{ERROR_INVALID_NAME, ErrorCode::path_not_found},
    Win32Row{ERROR_DIRECTORY, ErrorCode::path_not_found},
    Win32Row{ERROR_FILENAME_EXCED_RANGE, ErrorCode::path_not_found},
    Win32Row{ERROR_CANT_RESOLVE_FILENAME, ErrorCode::path_not_found},
    Win32Row{ERROR_NETWORK_ACCESS_DENIED, ErrorCode::access_denied},
    Win32Row{ERROR_PRIVILEGE_NOT_HELD, ErrorCode::access_denied},
    Win32Row{ERROR_FILE_EXISTS, ErrorCode::access_denied},
    Win32Row{ERROR_ALREADY_EXISTS, ErrorCode::access_denied},
    Win32Row{ERROR_NO_MEDIA_IN_DRIVE, ErrorCode::drive_not_ready},
    Win32Row{ERROR_DEVICE_NOT_CONNECTED, ErrorCode::invalid_drive},
};

Status status_without_words(std::uint32_t code, SeamCall call) {
  // The host's input/output error comes from the device, not from the call.
  if (code == ERROR_IO_DEVICE) {
    return Status::device_fault(device_fault_for(call));
  }
  // Outside a write, a full disk refuses the new file or length, as a full directory does.
  if (is_win32_disk_full(code)) {
    return Status::refusal(ErrorCode::access_denied);
  }
  for (const Win32Row& row : WIN32_TABLE) {
    if (row.code == code) {
      return Status::refusal(row.platform);
    }
  }
  if (code >= FIRST_SHARED_CODE && code <= LAST_SHARED_CODE) {
    return Status::refusal(static_cast<ErrorCode>(code));
  }
  return Status::refusal(ErrorCode::unlisted);
}

// The words of each code asked for so far, kept for the process's life; a code beyond
// the kept ones reads as its number alone.
constexpr std::size_t KEPT_CODES = 32;
constexpr std::size_t WORDS_BYTES = 512;
// The most UTF-16 units of a message read: more than any of the system's first lines.
constexpr std::size_t WIDE_WORDS = 1024;
struct KeptWords {
  std::uint32_t code = 0;
  std::array<char, WORDS_BYTES> text{};
};
std::array<KeptWords, KEPT_CODES> kept{};
std::size_t kept_count = 0;
constexpr const char* UNKNOWN_WORDS = "an error the host did not describe";

// Writes the host's message for `code` into `text`, in the user's language and in
// UTF-8: its first line, without the closing full stop. Takes no memory.
void fill_words(std::uint32_t code, std::array<char, WORDS_BYTES>& text) {
  std::array<wchar_t, WIDE_WORDS> wide{};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        wide.data(), static_cast<DWORD>(wide.size()), nullptr);
  std::size_t end = 0;
  while (end < length && wide[end] != L'\r' && wide[end] != L'\n') {
    ++end;
  }
  while (end > 0 && (wide[end - 1] == L'.' || wide[end - 1] == L' ')) {
    --end;
  }
  // As much of the line as its UTF-8 has room for, cut before a whole character.
  int bytes = 0;
  while (end > 0) {
    bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(end), text.data(),
                                  static_cast<int>(text.size() - 1), nullptr, nullptr);
    if (bytes > 0) {
      break;
    }
    --end;
    if (end > 0 && wide[end - 1] >= 0xD800 && wide[end - 1] <= 0xDBFF) {
      --end;  // never half of a pair
    }
  }
  if (bytes <= 0) {
    std::strncpy(text.data(), UNKNOWN_WORDS, text.size() - 1);
    bytes = static_cast<int>(std::strlen(text.data()));
  }
  text[static_cast<std::size_t>(bytes)] = '\0';
}

}  // namespace

bool is_win32_disk_full(std::uint32_t code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL ||
         code == ERROR_NOT_ENOUGH_QUOTA || code == ERROR_FILE_TOO_LARGE;
}

const char* win32_words(std::uint32_t code) {
  for (std::size_t i = 0; i < kept_count; ++i) {
    if (kept[i].code == code) {
      return kept[i].text.data();
    }
  }
  if (kept_count == kept.size()) {
    return UNKNOWN_WORDS;
  }
  KeptWords& row = kept[kept_count];
  row.code = code;
  fill_words(code, row.text);
  ++kept_count;
  return row.text.data();
}

Status status_from_win32_error(std::uint32_t code, SeamCall call) {
  Status status = status_without_words(code, call);
  status.words = win32_words(code);
  status.for_want_of_access = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
  return status;
}

}  // namespace squash::platform
