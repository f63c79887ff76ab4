#pragma once
// The books' text in UTF-8 (--from): every byte value's UTF-8 bytes, worked out once from
// the decoding of the books' character set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.hpp"

namespace squash::output {

// The most UTF-8 bytes one byte of the books becomes.
inline constexpr std::size_t MOST_BYTES_PER_BYTE = 4;

// What a byte with no character in the set is written as: U+FFFD, the replacement
// character.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct TextConversion {
  std::string charset_name;  // as the user named it, for what the run tells of it
  // Each byte value's UTF-8 bytes, the unused ones zero, so that every entry may be
  // copied whole.
  std::array<std::array<char, MOST_BYTES_PER_BYTE>, platform::BYTE_VALUES> utf8{};
  std::array<std::uint8_t, platform::BYTE_VALUES> length{};
  // 1 for a byte that has no character in the set, and is written as U+FFFD.
  std::array<std::uint8_t, platform::BYTE_VALUES> unmapped{};
};

// The conversion of a single-byte decoding (verdict single_byte) named `charset_name`.
TextConversion make_text_conversion(const platform::CharsetDecoding& decoding,
                                    std::string_view charset_name);

// What `out` needs beyond the most a text becomes: it is written sixteen bytes at a time.
inline constexpr std::size_t CONVERSION_SLACK = 16;

// Writes `text` converted to `out`, which has room for text.size() * MOST_BYTES_PER_BYTE +
// CONVERSION_SLACK bytes (what lies past the bytes written is undefined), and returns how
// many it wrote; adds to `unmapped` the bytes with no character. Reads nothing past the
// text.
std::size_t convert_text(const TextConversion& conversion, std::string_view text, char* out,
                         std::uint64_t& unmapped);

}  // namespace squash::output
