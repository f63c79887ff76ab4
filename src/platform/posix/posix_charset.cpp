// The character set by iconv(3): each byte converted alone to UTF-32LE, from a fresh
// shift state, and flushed, so that a byte that starts a longer sequence shows itself.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/charset.hpp"

namespace squash::platform {
namespace {

constexpr std::size_t UTF32_UNIT = 4;
constexpr std::size_t ASCII_END = 0x80;

// What converting one byte gave.
enum class ByteResult : unsigned char { one_character, no_character, part_of_more, other };

// A conversion descriptor, closed with its owner.
class Converter {
 public:
  explicit Converter(const std::string& from) : cd_(iconv_open("UTF-32LE", from.c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (opened()) {
      iconv_close(cd_);
    }
  }
  [[nodiscard]] bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `byte` alone; `character` is its code point for one_character.
  [[nodiscard]] ByteResult convert(unsigned char byte, char32_t& character) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    // Room for more than one character, so that a byte that gives two shows it.
    char out[UTF32_UNIT * 4];
    char* in_at = in;
    std::size_t in_left = sizeof in;
    char* out_at = out;
    std::size_t out_left = sizeof out;
    if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return errno == EILSEQ   ? ByteResult::no_character
             : errno == EINVAL ? ByteResult::part_of_more
                               : ByteResult::other;
    }
    if (iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return ByteResult::other;
    }
    if (static_cast<std::size_t>(out_at - out) != UTF32_UNIT) {
      return ByteResult::other;
    }
    const auto unit = [&](int index) {
      return static_cast<char32_t>(static_cast<unsigned char>(out[index]));
    };
    character = unit(0) | unit(1) << 8 | unit(2) << 16 | unit(3) << 24;
    return ByteResult::one_character;
  }

 private:
  iconv_t cd_;
};

}  // namespace

CharsetDecoding decode_charset(std::string_view name) {
  CharsetDecoding decoding;
  // iconv would take "//" suffixes and the like as orders of its own: only a plain name
  // is a character set's.
  if (!is_plain_charset_name(name)) {
    return decoding;
  }
  Converter converter{std::string(name)};
  if (!converter.opened()) {
    return decoding;
  }
  bool ascii = true;
  for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
    char32_t character = NO_CHARACTER;
    switch (converter.convert(static_cast<unsigned char>(byte), character)) {
      case ByteResult::one_character:
        break;
      case ByteResult::no_character:
        character = NO_CHARACTER;
        break;
      case ByteResult::part_of_more:
      case ByteResult::other:
        decoding.verdict = CharsetVerdict::multi_byte;
        return decoding;
    }
    if (byte < ASCII_END && character != byte) {
      ascii = false;
    }
    decoding.characters[byte] = character;
  }
  decoding.verdict = ascii ? CharsetVerdict::single_byte : CharsetVerdict::not_ascii;
  return decoding;
}

}  // namespace squash::platform
