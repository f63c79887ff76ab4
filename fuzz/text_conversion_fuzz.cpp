// The text conversion (--from) of any bytes in any set --from takes: the UTF-8 it writes
// is each byte's character, as a byte-by-byte reading of the set's table writes it (U+FFFD
// for a byte with none, counted), into room of exactly the size the conversion asks for,
// so that a write past it is caught.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/text_conversion.hpp"
#include "platform/charset.hpp"
#include "platform/charset_tables.hpp"
#include "testkit/squash_pieces.hpp"

namespace {

[[noreturn]] void fail() {
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  static const std::vector<std::string_view> names = squash::platform::charset_names_taken();
  // The first two bytes pick the set; the rest is the text.
  const std::string_view name = names[(data[0] * 256U + data[1]) % names.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const squash::platform::CharsetDecoding decoding = squash::platform::decode_charset(name);
  const squash::output::TextConversion conversion =
      squash::output::make_text_conversion(decoding, name);

  std::string wanted;
  std::uint64_t wanted_unmapped = 0;
  for (const char byte : text) {
    const char32_t character = decoding.characters[static_cast<unsigned char>(byte)];
    const bool none = character == squash::platform::NO_CHARACTER;
    wanted +=
        squash::testkit::model::utf8_of(none ? squash::output::REPLACEMENT_CHARACTER : character);
    wanted_unmapped += none ? 1 : 0;
  }

  const std::size_t room =
      text.size() * squash::output::MOST_BYTES_PER_BYTE + squash::output::CONVERSION_SLACK;
  const std::unique_ptr<char[]> out(new char[room]);
  std::uint64_t unmapped = 0;
  const std::size_t written = squash::output::convert_text(conversion, text, out.get(), unmapped);
  if (std::string_view(out.get(), written) != wanted || unmapped != wanted_unmapped) {
    fail();
  }
  return 0;
}
