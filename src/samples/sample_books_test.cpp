/*
 * Checks the sample book generator over the whole default set for repeatability, gaps, tails and
 * odd bytes, then its exact sizes on request.
 */
#include "samples/sample_books.hpp"

#include <gtest/gtest.h>

namespace squash::samples {
namespace {

constexpr int BOOKS = 66;

TEST(SampleBooksTest, TheDefaultSetIsFixedAndHasGapsAndOddTails) {
  const SampleOptions defaults;
  int missing = 0;
  int tails_over_half = 0;
  int tails_at_half = 0;
  bool odd_bytes = false;
  for (int book = 1; book <= BOOKS; ++book) {
    if (!sample_book_present(book, defaults)) {
      ++missing;
      continue;
    }
    const std::string bytes = sample_book(book, defaults);
    EXPECT_EQ(bytes, sample_book(book, defaults)) << "the same book every time";
    tails_over_half += bytes.size() % 80 > 40;
    // A tail of exactly 40 bytes is counted apart from longer ones; book 8 has one, as ODD_TAILS[8
    // / 4 % 5] is 40.
    tails_at_half += bytes.size() % 80 == 40;
    // The length 5 keeps the zero byte in the set; the search starts past record 1.
    odd_bytes = odd_bytes ||
                bytes.find_first_of(std::string("\t\x1A\0\xE9\xB0", 5), 80) != std::string::npos;
  }
  EXPECT_GT(missing, 0);
  EXPECT_GT(tails_over_half, 0);
  EXPECT_GT(tails_at_half, 0);
  EXPECT_TRUE(odd_bytes);
}

TEST(SampleBooksTest, SizesAreExactWhenAsked) {
  EXPECT_EQ(sample_book(3, SampleOptions{.records = 10}).size(), 800u);
  // 32767 whole records and 39 bytes of another.
  EXPECT_EQ(sample_book(3, SampleOptions{.length = 2'621'399}).size(), 2'621'399u);
  // Book 9 is a gap by default.
  EXPECT_TRUE(sample_book_present(9, SampleOptions{.records = 1}));
}

}  // namespace
}  // namespace squash::samples
