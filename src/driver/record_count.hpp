#pragma once
// How many records a book record file holds, from its length.

#include <cstdint>

namespace squash::driver {

// The largest record count a book may have (it is a signed 16-bit counter).
inline constexpr std::int64_t MAX_RECORD_COUNT = 32767;
// The longest book file whose record count is at most MAX_RECORD_COUNT.
inline constexpr std::int64_t LONGEST_BOOK = 2'621'399;

// `length` / 80 rounded to the nearest whole number, a half going to the even
// neighbour. Not limited to MAX_RECORD_COUNT: the caller checks the range.
std::int64_t record_count_for_length(std::int64_t length);

}  // namespace squash::driver
