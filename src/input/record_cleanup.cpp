#include "input/record_cleanup.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace squash::input {
namespace {

// Records are looked at a machine word (eight bytes) at a time: most of a record's
// blanks lie in runs at its ends, and a word tells at once which of its bytes are blanks.
using Word = std::uint64_t;
constexpr std::size_t WORD_BYTES = sizeof(Word);
constexpr std::size_t RECORD_WORDS = RECORD_LENGTH / WORD_BYTES;
static_assert(RECORD_LENGTH % WORD_BYTES == 0);
static_assert(std::endian::native == std::endian::little, "byte k of a word is bits 8k..8k+7");

constexpr Word EIGHT_BLANKS = 0x2020'2020'2020'2020ULL;
constexpr Word LOW_SEVEN_BITS = 0x7F7F'7F7F'7F7F'7F7FULL;
constexpr Word HIGH_BITS = 0x8080'8080'8080'8080ULL;

// The high bit of each byte of word `w` of the record set when that byte is not a blank.
Word not_blank_flags(const char* bytes, std::size_t w) {
  Word word = 0;
  std::memcpy(&word, bytes + w * WORD_BYTES, WORD_BYTES);
  const Word differs = word ^ EIGHT_BLANKS;  // zero bytes where the blanks are
  return (((differs & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | differs) & HIGH_BITS;
}

}  // namespace

std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record) {
  const char* bytes = record.data();
  std::size_t last_word = RECORD_WORDS;
  Word last_flags = 0;
  while (last_word > 0 && (last_flags = not_blank_flags(bytes, last_word - 1)) == 0) {
    --last_word;
  }
  if (last_word == 0) {
    return {};
  }
  const std::size_t end = (last_word - 1) * WORD_BYTES +
                          (std::bit_width(last_flags) + 7) / 8;  // past the last non-blank
  std::size_t first_word = 0;
  Word first_flags = 0;
  while ((first_flags = not_blank_flags(bytes, first_word)) == 0) {
    ++first_word;
  }
  const std::size_t begin =
      first_word * WORD_BYTES + static_cast<std::size_t>(std::countr_zero(first_flags)) / 8;
  return {bytes + begin, end - begin};
}

}  // namespace squash::input
