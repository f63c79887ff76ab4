#pragma once
// The books' character set, as the host's converter knows it: what each of the 256 byte
// values stands for.

#include <array>
#include <cstddef>
#include <string_view>

namespace squash::platform {

// The number of byte values a single-byte character set gives a character.
inline constexpr std::size_t BYTE_VALUES = 256;

// What a byte that has no character in the set stands for in the decoding.
inline constexpr char32_t NO_CHARACTER = 0xFFFF'FFFF;

// What the host's converter says of a character set's name.
enum class CharsetVerdict : unsigned char {
  single_byte,  // one character (or none) for each byte, and bytes 0x00-0x7F are ASCII
  unknown,      // the converter knows no set by that name
  multi_byte,   // a byte alone may be only part of a character (UTF-8, UTF-16, SHIFT_JIS)
  not_ascii,    // single-byte, but some byte of 0x00-0x7F is not its ASCII character
};

struct CharsetDecoding {
  CharsetVerdict verdict = CharsetVerdict::unknown;
  // For single_byte: the Unicode code point of each byte value, or NO_CHARACTER where
  // the converter gives that byte none.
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

// Asks the host's converter (iconv on POSIX, the code pages of Windows) what each byte of
// the set named `name` stands for, one byte at a time, once. Names are matched without
// regard to case; a name that holds anything but letters, digits and "-_.:" is unknown.
// Reads the converter's own tables and nothing else; cannot fail otherwise.
CharsetDecoding decode_charset(std::string_view name);

}  // namespace squash::platform
