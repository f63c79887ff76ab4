#pragma once
// The books' character set: what each of the 256 byte values stands for, by the tables
// made from glibc's iconv, the same on every host.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace squash::platform {

// The number of byte values a single-byte character set gives a character.
inline constexpr std::size_t BYTE_VALUES = 256;

// What a byte that has no character in the set stands for in the decoding.
inline constexpr char32_t NO_CHARACTER = 0xFFFF'FFFF;

// What a character set's name is.
enum class CharsetVerdict : unsigned char {
  single_byte,  // one character (or none) for each byte, and bytes 0x00-0x7F are ASCII
  unknown,      // no set goes by that name
  multi_byte,   // a byte alone may be only part of a character (UTF-8, UTF-16, SHIFT_JIS)
  not_ascii,    // single-byte, but some byte of 0x00-0x7F is not its ASCII character
};

struct CharsetDecoding {
  CharsetVerdict verdict = CharsetVerdict::unknown;
  // For single_byte: the Unicode code point of each byte value, or NO_CHARACTER where
  // the set gives that byte none.
  std::array<char32_t, BYTE_VALUES> characters{};
};

// Whether `name` may be a character set's: letters, digits and "-_.:" only, so that no
// converter takes part of it as an order of its own ("//IGNORE").
inline bool is_plain_charset_name(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == ':';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// What each byte of the set named `name` stands for, as glibc's iconv decodes each byte
// alone. Names are matched without regard to case; a name that holds anything but
// letters, digits and "-_.:" is unknown. Cannot fail.
CharsetDecoding decode_charset(std::string_view name);

// Every name --from takes (a single-byte set that keeps ASCII), in capitals, sorted.
std::vector<std::string_view> charset_names_taken();

}  // namespace squash::platform
