#include "output/text_conversion.hpp"

#include <cstring>

namespace squash::output {
namespace {

// The UTF-8 form of `character` in `bytes`; its length.
std::uint8_t encode_utf8(char32_t character, std::array<char, MOST_BYTES_PER_BYTE>& bytes) {
  const auto byte = [](char32_t value) { return static_cast<char>(static_cast<unsigned char>(value)); };
  if (character < 0x80) {
    bytes[0] = byte(character);
    return 1;
  }
  if (character < 0x800) {
    bytes[0] = byte(0xC0 | character >> 6);
    bytes[1] = byte(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    bytes[0] = byte(0xE0 | character >> 12);
    bytes[1] = byte(0x80 | (character >> 6 & 0x3F));
    bytes[2] = byte(0x80 | (character & 0x3F));
    return 3;
  }
  bytes[0] = byte(0xF0 | character >> 18);
  bytes[1] = byte(0x80 | (character >> 12 & 0x3F));
  bytes[2] = byte(0x80 | (character >> 6 & 0x3F));
  bytes[3] = byte(0x80 | (character & 0x3F));
  return 4;
}

// The largest code point: anything beyond it is no character either.
constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr std::uint64_t HIGH_BITS = 0x8080'8080'8080'8080;

// Whether every byte of `text` is ASCII, eight at a time.
bool is_ascii(std::string_view text) {
  std::size_t at = 0;
  std::uint64_t seen = 0;
  for (; at + sizeof seen <= text.size(); at += sizeof seen) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    seen |= word;
  }
  for (; at < text.size(); ++at) {
    seen |= static_cast<unsigned char>(text[at]);
  }
  return (seen & HIGH_BITS) == 0;
}

}  // namespace

TextConversion make_text_conversion(const platform::CharsetDecoding& decoding,
                                    std::string_view charset_name) {
  TextConversion conversion;
  conversion.charset_name = charset_name;
  for (std::size_t byte = 0; byte < platform::BYTE_VALUES; ++byte) {
    const char32_t character = decoding.characters[byte];
    const bool none = character == platform::NO_CHARACTER || character > LAST_CODE_POINT ||
                      (character >= 0xD800 && character <= 0xDFFF);
    conversion.unmapped[byte] = none ? 1 : 0;
    conversion.length[byte] =
        encode_utf8(none ? REPLACEMENT_CHARACTER : character, conversion.utf8[byte]);
  }
  return conversion;
}

std::size_t convert_text(const TextConversion& conversion, std::string_view text, char* out,
                         std::uint64_t& unmapped) {
  if (is_ascii(text)) {
    std::memcpy(out, text.data(), text.size());
    return text.size();
  }
  char* at = out;
  std::uint64_t none = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    std::memcpy(at, conversion.utf8[byte].data(), MOST_BYTES_PER_BYTE);
    at += conversion.length[byte];
    none += conversion.unmapped[byte];
  }
  unmapped += none;
  return static_cast<std::size_t>(at - out);
}

}  // namespace squash::output
