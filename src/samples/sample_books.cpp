#include "samples/sample_books.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace squash::samples {
namespace {

constexpr std::size_t RECORD_BYTES = 80;
// In the default set, every SKIP_EVERY-th book has no file.
constexpr int SKIP_EVERY = 9;
// Tail lengths that the default set gives to some books: below, at and above a half record.
constexpr std::array<std::size_t, 5> ODD_TAILS{20, 39, 40, 41, 79};

constexpr std::array<std::string_view, 16> SYLLABLES{"ka",  "lo", "mi",  "ren", "ta", "vu",
                                                     "sel", "no", "dar", "ie",  "po", "qua",
                                                     "zin", "ob", "te",  "ul"};

// A small fixed generator: the same book always gets the same text.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ % bound);
  }

 private:
  std::uint64_t state_;
};

std::string word(Generator& gen) {
  std::string w;
  const std::uint32_t parts = 1 + gen.next(3);
  for (std::uint32_t i = 0; i < parts; ++i) {
    w += SYLLABLES[gen.next(SYLLABLES.size())];
  }
  return w;
}

// One 80-byte record of text: an indent, words, blanks up to the end, a rare odd byte.
std::string text_record(Generator& gen, bool odd_bytes) {
  std::string record(gen.next(4) == 0 ? gen.next(6) : 0, ' ');
  const std::size_t width = 40 + gen.next(40);
  while (record.size() < width) {
    record += word(gen);
    record += ' ';
  }
  record.resize(width);
  if (odd_bytes && gen.next(12) == 0) {
    constexpr std::array<char, 5> ODD{'\t', '\x1A', '\0', '\xE9', '\xB0'};
    record[record.size() / 2] = ODD[gen.next(ODD.size())];
  }
  record.resize(RECORD_BYTES, ' ');
  return record;
}

std::string first_record(int book_index) {
  std::string record = "SAMPLE BOOK " + std::to_string(book_index) + " - FIRST RECORD, NEVER SHOWN";
  record.resize(RECORD_BYTES, ' ');
  return record;
}

std::string book_bytes(int book_index, std::size_t length, bool varied) {
  Generator gen(static_cast<std::uint64_t>(book_index));
  std::string bytes = first_record(book_index);
  while (bytes.size() < length) {
    if (varied && gen.next(7) == 0) {
      bytes += std::string(RECORD_BYTES, ' ');
    } else {
      bytes += text_record(gen, varied);
    }
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

bool sample_book_present(int book_index, const SampleOptions& options) {
  return options.records || options.length || book_index % SKIP_EVERY != 0;
}

std::string sample_book(int book_index, const SampleOptions& options) {
  if (options.length) {
    return book_bytes(book_index, static_cast<std::size_t>(*options.length), false);
  }
  if (options.records) {
    return book_bytes(book_index, static_cast<std::size_t>(*options.records) * RECORD_BYTES, false);
  }
  const auto index = static_cast<std::size_t>(book_index);
  const std::size_t records = 2 + (index * 37) % 29;
  const std::size_t tail = index % 4 == 0 ? ODD_TAILS[(index / 4) % ODD_TAILS.size()] : 0;
  return book_bytes(book_index, records * RECORD_BYTES + tail, true);
}

}  // namespace squash::samples
