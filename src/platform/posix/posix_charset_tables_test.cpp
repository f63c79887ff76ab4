// The kept tables against this host's glibc iconv itself, every name and every byte: the
// tables are what iconv gives each byte alone (the same check as
// scripts/make-charset-tables --check, by another hand).

#include <iconv.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/charset.hpp"
#include "platform/charset_tables.hpp"

namespace squash::platform {
namespace {

constexpr std::size_t UTF32_BYTES = 4;

// What iconv gives `byte` alone from the set `cd` converts: its character, nothing for
// EILSEQ; ADD_FAILURE for anything else (a single-byte set gives one or none).
std::optional<char32_t> iconv_of(iconv_t cd, unsigned char byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(byte);
  std::array<char, 4 * UTF32_BYTES> out{};
  char* in_at = &in;
  std::size_t in_left = 1;
  char* out_at = out.data();
  std::size_t out_left = out.size();
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    EXPECT_EQ(errno, EILSEQ) << "byte " << static_cast<int>(byte);
    return std::nullopt;
  }
  iconv(cd, nullptr, nullptr, &out_at, &out_left);
  EXPECT_EQ(static_cast<std::size_t>(out_at - out.data()), UTF32_BYTES);
  char32_t character = 0;
  for (std::size_t i = UTF32_BYTES; i-- > 0;) {
    character = character << 8 | static_cast<unsigned char>(out[i]);
  }
  return character;
}

TEST(CharsetTablesTest, EveryTakenNameDecodesEachByteAsIconvDoes) {
  for (const std::string_view name : charset_names_taken()) {
    SCOPED_TRACE(std::string(name));
    const iconv_t cd = iconv_open("UTF-32LE", std::string(name).c_str());
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const CharsetDecoding decoding = decode_charset(name);
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
      EXPECT_EQ(decoding.characters[byte],
                iconv_of(cd, static_cast<unsigned char>(byte)).value_or(NO_CHARACTER))
          << "byte " << byte;
    }
    iconv_close(cd);
  }
}

}  // namespace
}  // namespace squash::platform
