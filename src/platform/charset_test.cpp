// The host's converter asked for the books' character set, against the decoding of
// another converter (testkit/charset_model.hpp), byte for byte.

#include "platform/charset.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testkit/model_conversion.hpp"

namespace squash::platform {
namespace {

using testkit::model_table;
using testkit::model::CHARSET_TABLES;
using testkit::model::CharsetTable;

// Where the hosts' converters part: Windows gives the bytes of code pages 1250-1252 that
// have no character their C1 control of the same value (0x81 is U+0081), where glibc
// gives them none; and its ISO-8859-7 (code page 28597) is the 1987 edition, without the
// 2003 edition's quotes at 0xA1 and 0xA2 (U+02BD, U+02BC instead) and 0xA4, 0xA5, 0xAA.
bool hosts_may_differ(std::string_view set, std::size_t byte, char32_t host) {
#ifdef _WIN32
  if (set == "ISO-8859-7") {
    return (byte == 0xA1 && host == 0x2BD) || (byte == 0xA2 && host == 0x2BC) ||
           ((byte == 0xA4 || byte == 0xA5 || byte == 0xAA) && host == NO_CHARACTER);
  }
  return set.starts_with("CP125") && byte >= 0x80 && byte <= 0x9F && host == byte;
#else
  (void)set, (void)byte, (void)host;
  return false;
#endif
}

// Every set the option names, by its name and by another spelling of it, decoded byte
// for byte as the model decodes it.
TEST(CharsetTest, EachByteIsTheCharacterTheModelConverterGivesIt) {
  for (const testkit::CharsetName& name : testkit::charset_names()) {
    SCOPED_TRACE(name.given);
    const CharsetDecoding decoding = decode_charset(name.given);
    ASSERT_EQ(decoding.verdict, CharsetVerdict::single_byte);
    const CharsetTable& expected = model_table(name.model);
    int differing = 0;
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
      const char32_t want = expected.characters[byte] == testkit::model::NONE
                                ? NO_CHARACTER
                                : expected.characters[byte];
      const char32_t got = decoding.characters[byte];
      if (got != want && !hosts_may_differ(name.model, byte, got)) {
        ADD_FAILURE() << "byte 0x" << std::hex << byte << ": got 0x"
                      << static_cast<std::uint32_t>(got) << ", want 0x"
                      << static_cast<std::uint32_t>(want);
        ++differing;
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
#ifdef _WIN32
      {"CP037", CharsetVerdict::not_ascii},  // EBCDIC
#else
      {"EBCDIC-US", CharsetVerdict::not_ascii},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_charset(c.name).verdict, c.verdict);
  }
}

}  // namespace
}  // namespace squash::platform
