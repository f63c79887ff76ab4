// The character set by the code pages of Windows: the name looked up as a code page's
// number, then each byte converted alone by MultiByteToWideChar.

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "platform/charset.hpp"
#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

struct CodePageName {
  std::string_view name;  // in capitals
  UINT code_page;
};

// The names a character set goes by, as the C library's converters know them, and the
// code page of each; "CP" and a number names any code page besides.
constexpr std::array CODE_PAGE_NAMES{
    CodePageName{"IBM437", 437},        CodePageName{"IBM850", 850},
    CodePageName{"IBM852", 852},        CodePageName{"IBM866", 866},
    CodePageName{"WINDOWS-1250", 1250}, CodePageName{"WINDOWS-1251", 1251},
    CodePageName{"WINDOWS-1252", 1252}, CodePageName{"ISO-8859-1", 28591},
    CodePageName{"ISO8859-1", 28591},   CodePageName{"ISO_8859-1", 28591},
    CodePageName{"LATIN1", 28591},      CodePageName{"L1", 28591},
    CodePageName{"ISO-8859-2", 28592},  CodePageName{"ISO8859-2", 28592},
    CodePageName{"LATIN2", 28592},      CodePageName{"ISO-8859-5", 28595},
    CodePageName{"ISO8859-5", 28595},   CodePageName{"ISO-8859-7", 28597},
    CodePageName{"ISO8859-7", 28597},   CodePageName{"ISO-8859-9", 28599},
    CodePageName{"ISO8859-9", 28599},   CodePageName{"LATIN5", 28599},
    CodePageName{"ISO-8859-15", 28605}, CodePageName{"ISO8859-15", 28605},
    CodePageName{"LATIN-9", 28605},     CodePageName{"LATIN9", 28605},
    CodePageName{"UTF-8", CP_UTF8},     CodePageName{"UTF8", CP_UTF8},
    CodePageName{"SHIFT_JIS", 932},     CodePageName{"SJIS", 932},
};

// Names of sets that no code page converts from alone, wider than a byte.
constexpr std::array WIDE_SETS{std::string_view("UTF-16"), std::string_view("UTF-16LE"),
                               std::string_view("UTF-16BE"), std::string_view("UTF-32"),
                               std::string_view("UCS-2")};

std::string in_capitals(std::string_view name) {
  std::string capitals(name);
  std::transform(capitals.begin(), capitals.end(), capitals.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return capitals;
}

// The code page `name` (in capitals) stands for: from the table, or "CP" and its number.
std::optional<UINT> code_page_of(std::string_view name) {
  for (const CodePageName& entry : CODE_PAGE_NAMES) {
    if (entry.name == name) {
      return entry.code_page;
    }
  }
  if (name.size() > 2 && name.substr(0, 2) == "CP") {
    UINT number = 0;
    const char* const end = name.data() + name.size();
    const auto parsed = std::from_chars(name.data() + 2, end, number);
    if (parsed.ec == std::errc() && parsed.ptr == end && number != 0) {
      return number;
    }
  }
  return std::nullopt;
}

}  // namespace

CharsetDecoding decode_charset(std::string_view name) {
  CharsetDecoding decoding;
  if (!is_plain_charset_name(name)) {
    return decoding;
  }
  const std::string capitals = in_capitals(name);
  if (std::find(WIDE_SETS.begin(), WIDE_SETS.end(), capitals) != WIDE_SETS.end()) {
    decoding.verdict = CharsetVerdict::multi_byte;
    return decoding;
  }
  const std::optional<UINT> code_page = code_page_of(capitals);
  CPINFO info{};
  if (!code_page || !::GetCPInfo(*code_page, &info)) {
    return decoding;
  }
  if (info.MaxCharSize != 1) {
    decoding.verdict = CharsetVerdict::multi_byte;
    return decoding;
  }
  bool ascii = true;
  for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
    const char in = static_cast<char>(static_cast<unsigned char>(byte));
    wchar_t out[2] = {};
    int made = ::MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
    if (made == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
      made = ::MultiByteToWideChar(*code_page, 0, &in, 1, out, 2);
    }
    char32_t character = NO_CHARACTER;
    if (made == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) {
      character = out[0];
    } else if (made != 0) {
      decoding.verdict = CharsetVerdict::multi_byte;
      return decoding;
    }
    if (byte < 0x80 && character != byte) {
      ascii = false;
    }
    decoding.characters[byte] = character;
  }
  decoding.verdict = ascii ? CharsetVerdict::single_byte : CharsetVerdict::not_ascii;
  return decoding;
}

}  // namespace squash::platform
