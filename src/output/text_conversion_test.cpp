// The record lines in UTF-8: the conversion table made from a decoding, and the squash
// file writing through it, its steps counted in converted bytes.

#include "output/text_conversion.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "output/squash_file.hpp"
#include "platform/charset_tables.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/record_text.hpp"
#include "testkit/run_error_catcher.hpp"
#include "testkit/squash_pieces.hpp"

namespace squash::output {
namespace {

using core::RunError;
using testkit::Call;
using testkit::Fault;

// ASCII as itself, and a few high bytes of each UTF-8 length, written out by hand; every
// other byte has no character.
platform::CharsetDecoding made_up_decoding() {
  platform::CharsetDecoding decoding;
  decoding.verdict = platform::CharsetVerdict::single_byte;
  decoding.characters.fill(platform::NO_CHARACTER);
  for (char32_t byte = 0; byte < 0x80; ++byte) {
    decoding.characters[byte] = byte;
  }
  decoding.characters[0x80] = 0xE9;      // é, two bytes
  decoding.characters[0x81] = 0x20AC;    // €, three
  decoding.characters[0x82] = 0x1F600;   // four
  decoding.characters[0x84] = 0xD800;    // a surrogate is no character
  decoding.characters[0x85] = 0x110000;  // nor is anything past U+10FFFF
  return decoding;
}

SquashTarget converted_target(const TextConversion& conversion) {
  SquashTarget target;
  target.conversion = conversion;
  return target;
}

// Every name --from takes, all 256 bytes: each written in UTF-8 as the kept table says, on
// every host alike.
TEST(TextConversionTest, EveryNameTakenConvertsEveryByteAsItsTableSays) {
  std::string every_byte(platform::BYTE_VALUES, '\0');
  for (std::size_t byte = 0; byte < platform::BYTE_VALUES; ++byte) {
    every_byte[byte] = static_cast<char>(byte);
  }
  const std::vector<std::string_view> names = platform::charset_names_taken();
  ASSERT_GE(names.size(), 400U) << "every single-byte set glibc knows";
  for (const platform::CharsetName& known : platform::CHARSET_NAMES) {
    if (known.verdict != platform::CharsetVerdict::single_byte) {
      continue;
    }
    SCOPED_TRACE(known.name);
    const platform::CharsetTable& table = platform::CHARSET_TABLES[known.table];
    std::string expected;
    std::uint64_t expected_unmapped = 0;
    for (const std::uint16_t entry : table) {
      const bool none = entry == platform::TABLE_NO_CHARACTER;
      expected += testkit::model::utf8_of(none ? REPLACEMENT_CHARACTER : char32_t{entry});
      expected_unmapped += none ? 1 : 0;
    }
    const TextConversion conversion =
        make_text_conversion(platform::decode_charset(known.name), known.name);
    std::string out(every_byte.size() * MOST_BYTES_PER_BYTE + CONVERSION_SLACK, '\0');
    std::uint64_t unmapped = 0;
    out.resize(convert_text(conversion, every_byte, out.data(), unmapped));
    ASSERT_EQ(out, expected);
    EXPECT_EQ(unmapped, expected_unmapped);
  }
  // Names Linux took before the tables, in any case.
  for (const char* name : {"koi8-r", "CP866", "cp437", "IBM850", "windows-1252", "ISO-8859-7"}) {
    EXPECT_EQ(platform::decode_charset(name).verdict, platform::CharsetVerdict::single_byte)
        << name;
  }
}

TEST(TextConversionTest, EachByteBecomesItsCharacterInUtf8AndOneWithNoneTheReplacement) {
  const TextConversion conversion = make_text_conversion(made_up_decoding(), "MADE-UP");
  struct Case {
    std::string text;
    std::string utf8;
    std::uint64_t unmapped;
  };
  const Case cases[] = {
      {"plain ASCII, longer than one word of eight", "plain ASCII, longer than one word of eight",
       0},
      {std::string("nul\0and\x7f", 8), std::string("nul\0and\x7f", 8), 0},
      {"caf\x80", "caf\xC3\xA9", 0},
      {"\x81"
       "5",
       "\xE2\x82\xAC"
       "5",
       0},
      {"\x82", "\xF0\x9F\x98\x80", 0},
      {"a\x83z", "a\xEF\xBF\xBDz", 1},
      {"\x84\x85\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},
      {"", "", 0},
      // Where a byte that is not ASCII stands in the words of eight the text is read in.
      {"abcdefg\x80", "abcdefg\xC3\xA9", 0},
      {"abcdefgh\x80", "abcdefgh\xC3\xA9", 0},
      {"abcdefghij\x80k", "abcdefghij\xC3\xA9k", 0},
      {"\x80"
       "bcdefghijklmno\x81",
       "\xC3\xA9"
       "bcdefghijklmno\xE2\x82\xAC",
       0},
      {"12345678\x80\x80\x80\x80\x80\x80\x80\x80\x83",
       "12345678\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xEF\xBF\xBD", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out(c.text.size() * MOST_BYTES_PER_BYTE + CONVERSION_SLACK, '#');
    std::uint64_t unmapped = 0;
    const std::size_t written = convert_text(conversion, c.text, out.data(), unmapped);
    EXPECT_EQ(out.substr(0, written), c.utf8);
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

struct ConvertedCut {
  std::size_t accepted;  // of "GENESIS\r\n" "caf\xC3\xA9\r\n" "\xE2\x82\xAC\r\n"
  core::Step step;

  friend void PrintTo(const ConvertedCut& c, std::ostream* out) { *out << c.accepted; }
};

class ConvertedLineCutTest : public testing::TestWithParam<ConvertedCut> {
 protected:
  testkit::MemoryFileSystem disk;
  testkit::FaultyFileSystem files{disk};
  SquashChannel channel{files};
  TextConversion conversion = make_text_conversion(made_up_decoding(), "MADE-UP");
};

// A disk that takes only part of the converted lines keeps what it took, and the run
// error names the write that holds the first converted byte it did not take: the
// heading and the line ends as ever, a text by its converted length.
TEST_P(ConvertedLineCutTest, AFullDiskInAConvertedLineIsReportedAtTheConvertedByte) {
  const std::string lines = "GENESIS\r\ncaf\xC3\xA9\r\n\xE2\x82\xAC\r\n";
  const SquashTarget target = converted_target(conversion);
  open_squash_file(channel, {}, target);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  // A record's text lies in a record's length of readable bytes.
  const std::string first = std::string("caf\x80").append(80, ' ');
  const std::string second = std::string("\x81").append(80, ' ');
  write_record_line(channel, testkit::record_text_in(first, 0, 4));
  write_record_line(channel, testkit::record_text_in(second, 0, 1));
  files.add(Fault::accept_part({.call = Call::append}, GetParam().accepted));
  EXPECT_EQ(testkit::run_error_of([&] { flush_squash_file(channel); }),
            (RunError{core::DISK_FULL, GetParam().step}));
  close_squash_file(channel);
  EXPECT_EQ(disk.bytes_of("SQUASH"), lines.substr(0, GetParam().accepted));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertedLineCutTest,
                         testing::Values(ConvertedCut{8, core::STEP_WRITE_HEADING_END},
                                         ConvertedCut{9, core::STEP_WRITE_TEXT},
                                         ConvertedCut{13, core::STEP_WRITE_TEXT},
                                         ConvertedCut{14, core::STEP_WRITE_TEXT_END},
                                         ConvertedCut{16, core::STEP_WRITE_TEXT},
                                         ConvertedCut{18, core::STEP_WRITE_TEXT},
                                         ConvertedCut{19, core::STEP_WRITE_TEXT_END}));

// The bytes with no character are counted across lines; a channel opened again starts
// its count anew.
TEST(ConvertedChannelTest, TheBytesWithNoCharacterAreCountedFromTheOpen) {
  testkit::MemoryFileSystem disk;
  SquashChannel channel{disk};
  const TextConversion conversion = make_text_conversion(made_up_decoding(), "MADE-UP");
  const std::string record = std::string("\x83\x83 x\xFE").append(80, ' ');
  const SquashTarget target = converted_target(conversion);
  open_squash_file(channel, {}, target);
  write_record_line(channel, testkit::record_text_in(record, 0, 5));
  write_record_line(channel, testkit::record_text_in(record, 0, 2));
  EXPECT_EQ(channel.unmapped_bytes, 5u);
  close_squash_file(channel);
  EXPECT_EQ(disk.bytes_of("SQUASH"),
            "\xEF\xBF\xBD\xEF\xBF\xBD x\xEF\xBF\xBD\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
  open_squash_file(channel, {}, target);
  EXPECT_EQ(channel.unmapped_bytes, 0u);
  close_squash_file(channel);
}

// A record line is converted wherever in its 80 bytes its one byte that is not ASCII
// stands, and a byte past the text's end is none of the text's.
// A block of records whose ASCII lines stand before and after a converted one, appended
// in one pass: each line whole and in its order.
TEST(ConvertedChannelTest, AsciiLinesAroundAConvertedOneInOneBlockStayWholeAndInOrder) {
  const SquashTarget target = converted_target(make_text_conversion(made_up_decoding(), "MADE-UP"));
  testkit::MemoryFileSystem disk;
  SquashChannel channel{disk};
  const std::string block = std::string("plain one") + std::string(RECORD_LINE_COPY, ' ') +
                            "caf\x80" + std::string(RECORD_LINE_COPY, ' ') + "plain two" +
                            std::string(RECORD_LINE_COPY, ' ');
  const std::size_t second = 9 + RECORD_LINE_COPY;
  const std::size_t third = second + 4 + RECORD_LINE_COPY;
  const RecordText texts[] = {testkit::record_text_in(block, 0, 9),
                              testkit::record_text_in(block, second, 4),
                              testkit::record_text_in(block, third, 9)};
  open_squash_file(channel, {}, target);
  write_record_lines(channel, texts);
  close_squash_file(channel);
  EXPECT_EQ(disk.bytes_of("SQUASH"), "plain one\r\ncaf\xC3\xA9\r\nplain two\r\n");
}

TEST(ConvertedChannelTest, ARecordLineIsConvertedWhereverItsOneHighByteStands) {
  const SquashTarget target = converted_target(make_text_conversion(made_up_decoding(), "MADE-UP"));
  for (const std::size_t at : std::initializer_list<std::size_t>{0, 15, 16, 63, 64, 65, 79}) {
    SCOPED_TRACE(at);
    testkit::MemoryFileSystem disk;
    SquashChannel channel{disk};
    std::string record(2 * RECORD_LINE_COPY, 'a');
    record[at] = '\x80';
    record[RECORD_LINE_COPY] = '\x80';  // past the text
    std::string expected(RECORD_LINE_COPY, 'a');
    expected.replace(at, 1, "\xC3\xA9");
    open_squash_file(channel, {}, target);
    write_record_line(channel, testkit::record_text_in(record, 0, RECORD_LINE_COPY));
    write_record_line(channel, testkit::record_text_in(record, at + 1, RECORD_LINE_COPY - at - 1));
    close_squash_file(channel);
    EXPECT_EQ(disk.bytes_of("SQUASH"),
              expected + "\r\n" + std::string(RECORD_LINE_COPY - at - 1, 'a') + "\r\n");
  }
}

}  // namespace
}  // namespace squash::output
