// The books' character set by the tables, against the decoding of another converter
// (testkit/charset_model.hpp, Python's codecs), byte for byte, the same on every host.

#include "platform/charset.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testkit/model_conversion.hpp"

namespace squash::platform {
namespace {

using testkit::model_table;
using testkit::model::CHARSET_TABLES;
using testkit::model::CharsetTable;

// Every set the option names, by its name and by another spelling of it, decoded byte
// for byte as the model decodes it.
TEST(CharsetTest, EachByteIsTheCharacterTheModelConverterGivesIt) {
  for (const testkit::CharsetName& name : testkit::charset_names()) {
    SCOPED_TRACE(name.given);
    const CharsetDecoding decoding = decode_charset(name.given);
    ASSERT_EQ(decoding.verdict, CharsetVerdict::single_byte);
    const CharsetTable& expected = model_table(name.model);
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
      const char32_t want = expected.characters[byte] == testkit::model::NONE
                                ? NO_CHARACTER
                                : expected.characters[byte];
      const char32_t got = decoding.characters[byte];
      if (got != want) {
        ADD_FAILURE() << "byte 0x" << std::hex << byte << ": got 0x"
                      << static_cast<std::uint32_t>(got) << ", want 0x"
                      << static_cast<std::uint32_t>(want);
      }
    }
  }
}

TEST(CharsetTest, ANameThatIsNoSingleByteAsciiSetIsRefusedForWhatItIs) {
  struct Case {
    std::string name;
    CharsetVerdict verdict;
  };
  const Case cases[] = {
      {"NO-SUCH-SET", CharsetVerdict::unknown},
      {"", CharsetVerdict::unknown},
      // An order to the converter, not a name.
      {"CP437//IGNORE", CharsetVerdict::unknown},
      {"CP437 ", CharsetVerdict::unknown},
      {"UTF-8", CharsetVerdict::multi_byte},
      {"utf-16", CharsetVerdict::multi_byte},
      {"SHIFT_JIS", CharsetVerdict::multi_byte},
      {"EBCDIC-US", CharsetVerdict::not_ascii},
      {"cp037", CharsetVerdict::not_ascii},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_charset(c.name).verdict, c.verdict);
  }
}

}  // namespace
}  // namespace squash::platform
