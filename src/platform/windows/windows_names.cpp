/*
 * Carries names between the program's bytes and the UTF-16 that Win32 takes. Incoming bytes are
 * read as UTF-8 or else in the ANSI code page, but outgoing names are always UTF-8, so an ANSI
 * name may come back as different bytes.
 */
#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

// The wide form of `bytes` in `code_page`, with MB_ERR_INVALID_CHARS where `strict`;
// nothing when they do not read in it.
std::optional<std::wstring> converted(std::string_view bytes, UINT code_page, DWORD flags) {
  // MultiByteToWideChar fails on a length of 0, which would pass for unreadable bytes.
  if (bytes.empty()) {
    return std::wstring();
  }
  const int size = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (needed <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), needed);
  return wide;
}

}  // namespace

std::optional<std::wstring> wide_name(std::string_view bytes) {
  // Win32 would end the name at the null and reach another file.
  if (bytes.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Strictness makes the fallback possible: a lone E9h byte fails here and is read as ANSI.
  if (auto utf8 = converted(bytes, CP_UTF8, MB_ERR_INVALID_CHARS)) {
    return utf8;
  }
  return converted(bytes, CP_ACP, 0);
}

std::string narrow_name(std::wstring_view name) {
  if (name.empty()) {
    return {};
  }
  const int size = static_cast<int>(name.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, bytes.data(), needed, nullptr, nullptr);
  return bytes;
}

}  // namespace squash::platform
