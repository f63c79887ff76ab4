#include "input/record_cleanup.hpp"

#if SQUASH_SSE2
#include <emmintrin.h>
#endif
#if SQUASH_AVX2
#include <immintrin.h>
#endif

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

std::string_view clean_record_text_by_words(std::span<const char, RECORD_LENGTH> record) {
  const char* bytes = record.data();
  std::size_t last_word = RECORD_WORDS;
  Word last_flags = 0;
  while (last_word > 0 && (last_flags = not_blank_flags(bytes, last_word - 1)) == 0) {
    --last_word;
  }
  if (last_word == 0) {
    return {};
  }
  // bit_width gives the word's own type, wider than size_t where size_t is 32 bits.
  const std::size_t end =
      (last_word - 1) * WORD_BYTES +
      static_cast<std::size_t>(std::bit_width(last_flags) + 7) / 8;  // past the last non-blank
  std::size_t first_word = 0;
  Word first_flags = 0;
  while ((first_flags = not_blank_flags(bytes, first_word)) == 0) {
    ++first_word;
  }
  const std::size_t begin =
      first_word * WORD_BYTES + static_cast<std::size_t>(std::countr_zero(first_flags)) / 8;
  return {bytes + begin, end - begin};
}

#if SQUASH_SSE2

std::string_view clean_record_text_by_vectors(std::span<const char, RECORD_LENGTH> record) {
  constexpr std::size_t CHUNK = sizeof(__m128i);
  constexpr std::size_t CHUNKS = RECORD_LENGTH / CHUNK;
  constexpr unsigned ALL_CHUNK_BITS = (1U << CHUNK) - 1;
  static_assert(RECORD_LENGTH % CHUNK == 0 && RECORD_LENGTH <= 2 * 64);
  const __m128i blanks = _mm_set1_epi8(BLANK);
  // Bit i of the 80-bit mask (low: bytes 0-63, high: bytes 64-79) set when byte i is not
  // a blank.
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  for (std::size_t c = 0; c < CHUNKS; ++c) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(record.data() + c * CHUNK));
    const auto blank_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, blanks)));
    const std::uint64_t not_blank = ~blank_bits & ALL_CHUNK_BITS;
    const std::size_t shift = (c * CHUNK) % 64;
    (c * CHUNK < 64 ? low : high) |= not_blank << shift;
  }
  if ((low | high) == 0) {
    return {};
  }
  const auto begin =
      static_cast<std::size_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high));
  const auto end =
      static_cast<std::size_t>(high != 0 ? 64 + std::bit_width(high) : std::bit_width(low));
  return {record.data() + begin, end - begin};
}

#if SQUASH_AVX2

// The text's bounds from the 80-bit mask of its bytes that are not blanks: bytes 0-63 in
// `low`, 64-79 in `high`.
SQUASH_ALWAYS_INLINE std::string_view text_between(const char* record, std::uint64_t low,
                                                   std::uint64_t high) {
  if ((low | high) == 0) {
    return {};
  }
  const auto begin =
      static_cast<std::size_t>(low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(high));
  const auto end =
      static_cast<std::size_t>(high != 0 ? 64 + std::bit_width(high) : std::bit_width(low));
  return {record + begin, end - begin};
}

[[gnu::target("avx2")]] std::string_view clean_record_text_by_wide_vectors(
    std::span<const char, RECORD_LENGTH> record) {
  constexpr std::size_t WIDE = sizeof(__m256i);
  constexpr std::size_t NARROW = sizeof(__m128i);
  static_assert(RECORD_LENGTH == 2 * WIDE + NARROW);
  constexpr std::uint64_t NARROW_BITS = (std::uint64_t{1} << NARROW) - 1;
  const char* const bytes = record.data();
  const __m256i wide_blanks = _mm256_set1_epi8(BLANK);
  const auto first = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)), wide_blanks)));
  const auto second = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + WIDE)), wide_blanks)));
  const auto last = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * WIDE)), _mm_set1_epi8(BLANK))));
  const std::uint64_t low = ~((std::uint64_t{second} << WIDE) | first);
  const std::uint64_t high = ~std::uint64_t{last} & NARROW_BITS;
  return text_between(bytes, low, high);
}

namespace {

using CleanRecordText = std::string_view (*)(std::span<const char, RECORD_LENGTH>);

// The way chosen for this processor, once, as the program starts.
const CleanRecordText chosen_cleanup =
    core::processor_has_avx2() ? clean_record_text_by_wide_vectors : clean_record_text_by_vectors;

}  // namespace

std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record) {
  return chosen_cleanup(record);
}

#else

std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record) {
  return clean_record_text_by_vectors(record);
}

#endif

#else

std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record) {
  return clean_record_text_by_words(record);
}

#endif

}  // namespace squash::input
