#include "core/utf8.hpp"

namespace squash::core {
namespace {

constexpr unsigned char FIRST_NON_ASCII = 0x80;
constexpr unsigned char CONTINUATION_MASK = 0xc0;
constexpr unsigned char CONTINUATION_MARK = 0x80;
constexpr unsigned char CONTINUATION_BITS = 0x3f;
constexpr int BITS_PER_CONTINUATION = 6;
constexpr char32_t LAST_CODE = 0x10ffff;
constexpr char32_t FIRST_SURROGATE = 0xd800;
constexpr char32_t LAST_SURROGATE = 0xdfff;

// A lead byte of a character of more than one byte: its mark, the bits of the code it
// holds, the length it starts and the smallest code of that length (a shorter form of a
// code is invalid).
struct LeadByte {
  unsigned char mask;
  unsigned char mark;
  std::size_t length;
  char32_t smallest;
};
constexpr LeadByte LEAD_BYTES[] = {
    {0xe0, 0xc0, 2, 0x80},
    {0xf0, 0xe0, 3, 0x800},
    {0xf8, 0xf0, 4, 0x10000},
};

}  // namespace

std::optional<Utf8Character> first_utf8_character(std::string_view bytes) {
  if (bytes.empty()) {
    return std::nullopt;
  }
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first < FIRST_NON_ASCII) {
    return Utf8Character{first, 1};
  }
  for (const LeadByte& lead : LEAD_BYTES) {
    if ((first & lead.mask) != lead.mark) {
      continue;
    }
    if (bytes.size() < lead.length) {
      return std::nullopt;
    }
    char32_t code = first & static_cast<unsigned char>(~lead.mask);
    for (std::size_t i = 1; i < lead.length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[i]);
      if ((next & CONTINUATION_MASK) != CONTINUATION_MARK) {
        return std::nullopt;
      }
      code = (code << BITS_PER_CONTINUATION) | (next & CONTINUATION_BITS);
    }
    const bool surrogate = code >= FIRST_SURROGATE && code <= LAST_SURROGATE;
    if (code < lead.smallest || code > LAST_CODE || surrogate) {
      return std::nullopt;
    }
    return Utf8Character{code, lead.length};
  }
  return std::nullopt;
}

}  // namespace squash::core
