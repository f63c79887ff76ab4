/*
 * Checks that the record cleanup strips blanks at both ends and nothing else. Named cases run
 * through clean_record_text alone. A sweep over every start and end of a text then runs through
 * each way that the build has and the processor can run, so that they are held to one result. Both
 * compare against records filled with blanks before the text is laid in.
 */
#include "input/record_cleanup.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace squash::input {
namespace {

using namespace std::string_literals;

// Bytes past the record's length are dropped, and a shorter text leaves the blanks of the fill
// behind it.
Record make_record(const std::string& bytes) {
  Record r{};
  r.fill(' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
  return r;
}

struct CleanupCase {
  const char* what;
  std::string record;  // padded with blanks to 80 bytes
  std::string cleaned;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
  // struct's raw bytes.
  friend void PrintTo(const CleanupCase& c, std::ostream* out) { *out << c.what; }
};

class RecordCleanupTest : public testing::TestWithParam<CleanupCase> {};

TEST_P(RecordCleanupTest, StripsBlanksAtBothEndsOnly) {
  const Record record = make_record(GetParam().record);
  const Record before = record;
  // The copy into a string compares by length, so zero bytes count as text and do not end it.
  EXPECT_EQ(std::string(clean_record_text(record)), GetParam().cleaned) << GetParam().what;
  EXPECT_EQ(record, before) << "the record is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordCleanupTest,
    testing::Values(
        CleanupCase{"all blanks give no line", "", ""},
        CleanupCase{"zero bytes are text", std::string(80, '\0'), std::string(80, '\0')},
        CleanupCase{"a word between blanks", "   word", "word"},
        CleanupCase{"inner runs of blanks stay", "one   two", "one   two"},
        CleanupCase{"a leading tab keeps the blanks after it", "\t  word", "\t  word"},
        CleanupCase{"blanks before a zero-filled tail stay", "text  "s + std::string(74, '\0'),
                    "text  "s + std::string(74, '\0')},
        CleanupCase{"no blank at either end keeps all 80 bytes", std::string(80, 'x'),
                    std::string(80, 'x')},
        CleanupCase{"one byte at the first place", "q", "q"},
        CleanupCase{"one byte at the last place", std::string(79, ' ') + "q", "q"},
        CleanupCase{"one byte in the middle", std::string(40, ' ') + "q", "q"},
        CleanupCase{"control and high bytes are never removed", " \r\n\x1A\xFF\x80 ",
                    "\r\n\x1A\xFF\x80"}));

// Every place a text can start and end, with bytes at its ends that differ from a blank
// in a single bit or are zero, so that no shortcut in looking for blanks goes unseen;
// for each way the cleanup can be done.
TEST(RecordCleanupSpanTest, EveryStartAndEndIsFoundByEveryWay) {
  using Way = std::string_view (*)(std::span<const char, RECORD_LENGTH>);
  std::vector<std::pair<const char*, Way>> ways = {{"the chosen way", clean_record_text},
                                                   {"by words", clean_record_text_by_words}};
#if SQUASH_SSE2
  ways.emplace_back("by vectors", clean_record_text_by_vectors);
#endif
#if SQUASH_AVX2
  // Calling the AVX2 way on a processor without it would stop the test program at an illegal
  // instruction.
  if (core::processor_has_avx2()) {
    ways.emplace_back("by wide vectors", clean_record_text_by_wide_vectors);
  } else {
    std::cout << "this processor has no AVX2: that way is not tried\n";
  }
#endif
  // The length is given because the third byte is zero: without it the string would end after two
  // bytes.
  const std::string near_blanks = std::string("\xA0\x21\x00\x30\x28\x60\x22", 7);
  for (const auto& [name, clean] : ways) {
    SCOPED_TRACE(name);
    std::size_t cases = 0;
    for (std::size_t begin = 0; begin < RECORD_LENGTH; ++begin) {
      for (std::size_t end = begin + 1; end <= RECORD_LENGTH; ++end) {
        Record record{};
        record.fill(' ');
        record[begin] = near_blanks[cases % near_blanks.size()];
        // With end = begin + 1 this overwrites the byte just set, giving a text of one byte. The
        // offset of 3 makes the two ends of a longer text differ: case 1 has 0x21 at its start and
        // 0x28 at its end.
        record[end - 1] = near_blanks[(cases + 3) % near_blanks.size()];
        const std::string_view cleaned = clean(record);
        // Comparing addresses shows that the result is a view into the record itself and starts at
        // the right byte, which equal text alone would not prove.
        ASSERT_EQ(cleaned.data(), record.data() + begin) << begin << ".." << end;
        ASSERT_EQ(cleaned.size(), end - begin) << begin << ".." << end;
        ++cases;
      }
    }
    Record blank{};
    blank.fill(' ');
    // Only emptiness is checked, since the view returned for a blank record points at no place in
    // it.
    EXPECT_TRUE(clean(blank).empty());
  }
}

}  // namespace
}  // namespace squash::input
