#pragma once
// Made-up book record files for trying the program and for tests: deterministic
// synthetic text of invented words, nothing taken from any real book.

#include <cstdint>
#include <optional>
#include <string>

namespace squash::samples {

struct SampleOptions {
  // Every book present with exactly this many whole records (record 1 included).
  std::optional<std::int64_t> records = std::nullopt;
  // Every book present with exactly this many bytes (the last record may be partial).
  std::optional<std::int64_t> length = std::nullopt;
};

// Whether book `book_index` (1..66) has a file in the sample set. With no option set,
// some books are left out; with either option, every book is there.
bool sample_book_present(int book_index, const SampleOptions& options);

// The bytes of book `book_index`'s record file. With no option set: a few to a few
// dozen records, some all blank, some indented, an odd tail on some books, and now and
// then a tab, a 0x1A, a zero byte or a byte of 0x80..0xFF inside the text.
std::string sample_book(int book_index, const SampleOptions& options);

}  // namespace squash::samples
