/*
 * Turns text in a single-byte character set into UTF-8 through a table with one entry per byte
 * value. The table is built once from a decoding, and the converter then only reads it, so one
 * table serves any number of texts. ASCII runs are copied without a lookup, which holds only for a
 * decoding that maps the bytes below 0x80 to themselves. Both loops copy fixed widths and advance
 * by the bytes that count, so the output needs its slack.
 */
#include "output/text_conversion.hpp"

#include "core/compiler.hpp"

#if SQUASH_SSE2
#include <emmintrin.h>
#endif

#include <bit>
#include <climits>
#include <cstring>

namespace squash::output {
namespace {

// The UTF-8 form of `character` in `bytes`; its length.
std::uint8_t encode_utf8(char32_t character, std::array<char, MOST_BYTES_PER_BYTE>& bytes) {
  const auto byte = [](char32_t value) {
    return static_cast<char>(static_cast<unsigned char>(value));
  };
  if (character < 0x80) {
    bytes[0] = byte(character);
    return 1;
  }
  if (character < 0x800) {
    bytes[0] = byte(0xC0 | character >> 6);
    bytes[1] = byte(0x80 | (character & 0x3F));
    return 2;
  }
  // For example 0x20AC gives 0xE0|2, 0x80|2 and 0x80|0x2C: E2 82 AC.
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
constexpr std::size_t WORD = sizeof(std::uint64_t);
#if SQUASH_SSE2
constexpr std::size_t CHUNK = sizeof(__m128i);
static_assert(CHUNK <= CONVERSION_SLACK, "a chunk's copy fits in the slack");
#endif
static_assert(WORD <= CONVERSION_SLACK, "a word's copy fits in the slack");
static_assert(std::endian::native == std::endian::little,
              "the first byte of a text is the lowest of the word it is read into");

}  // namespace

TextConversion make_text_conversion(const platform::CharsetDecoding& decoding,
                                    std::string_view charset_name) {
  TextConversion conversion;
  conversion.charset_name = charset_name;
  for (std::size_t byte = 0; byte < platform::BYTE_VALUES; ++byte) {
    const char32_t character = decoding.characters[byte];
    // Surrogates and values past the last code point have no UTF-8 form. Replacing them here keeps
    // the encoder within its four bytes.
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
  // Sixteen bytes at a time, then a word of eight, copied as they are up to their first
  // byte that is not ASCII; that byte through the table. A text's end is read as the
  // word that ends there, so that nothing past it is read.
  const char* const in = text.data();
  const std::size_t length = text.size();
  std::size_t done = 0;
  char* at = out;
  std::uint64_t none = 0;
  while (done < length) {
#if SQUASH_SSE2
    // Sixteen bytes at a time while they last.
    if (done + CHUNK <= length) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), chunk);
      // Bit k of the mask is the top bit of byte k, so the count of trailing zeros is the length
      // of the ASCII run.
      const std::size_t ascii =
          high == 0 ? CHUNK : static_cast<std::size_t>(std::countr_zero(high));
      done += ascii;
      at += ascii;
      if (high == 0) {
        continue;
      }
    } else
#endif
    {
      std::size_t valid = 0;
      std::uint64_t word = 0;
      if (done + WORD <= length) {
        std::memcpy(&word, in + done, WORD);
        valid = WORD;
      } else if (length >= WORD) {
        std::memcpy(&word, in + length - WORD, WORD);
        valid = length - done;
        // Drops the bytes already converted and fills with zeros, which never look like high
        // bytes. With length 10 and done 8, the word holds bytes 2 to 9, valid is 2, and a shift
        // by 48 leaves bytes 8 and 9 lowest.
        word >>= CHAR_BIT * (WORD - valid);
      }
      // Zero only for a text shorter than a word, whose bytes all go through the table, ASCII
      // included.
      if (valid != 0) {
        const std::uint64_t high = word & HIGH_BITS;
        std::memcpy(at, &word, WORD);
        if (high == 0) {
          done += valid;
          at += valid;
          continue;
        }
        // A high byte k sets bit 8k+7, so bit 63 gives 7 ASCII bytes before it.
        const auto ascii = static_cast<std::size_t>(std::countr_zero(high)) / CHAR_BIT;
        done += ascii;
        at += ascii;
      }
    }
    const auto byte = static_cast<unsigned char>(in[done]);
    // Copies the whole entry whatever its length; the next write covers the unused bytes, or they
    // lie past the returned count.
    std::memcpy(at, conversion.utf8[byte].data(), MOST_BYTES_PER_BYTE);
    at += conversion.length[byte];
    none += conversion.unmapped[byte];
    ++done;
  }
  // Added, not assigned, so a caller can total several texts.
  unmapped += none;
  return static_cast<std::size_t>(at - out);
}

}  // namespace squash::output
