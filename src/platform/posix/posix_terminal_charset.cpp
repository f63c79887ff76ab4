/*
 * Counts a character's cells and turns UTF-8 into the terminal's bytes, both by the locale that
 * the constructor opens and the destructor frees. The constructor also settles how append_shown
 * works: text is copied where the codeset is UTF-8, and goes through an iconv converter where one
 * opens for another set. That converter holds state, so threads must not run append_shown on one
 * object at once.
 */
#include "platform/posix/posix_terminal_charset.hpp"

#include <langinfo.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace squash::platform {
namespace {

// iconv_open returns this same value on failure, so one test covers a converter never opened and
// one refused.
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);
constexpr unsigned char FIRST_NON_ASCII = 0x80;
constexpr unsigned char CONTINUATION_MASK = 0xc0;
constexpr unsigned char CONTINUATION_MARK = 0x80;

// The bytes of the UTF-8 character that starts at `text` (from the screen, so valid), for
// skipping one the set lacks.
std::size_t character_length(std::string_view text) {
  std::size_t length = 1;
  // For E2 82 AC 61, the bytes 82 and AC carry the mark and 61 does not, giving 3.
  while (length < text.size() &&
         (static_cast<unsigned char>(text[length]) & CONTINUATION_MASK) == CONTINUATION_MARK) {
    ++length;
  }
  return length;
}

}  // namespace

TerminalCharset::TerminalCharset() {
  locale_ = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale_ == static_cast<locale_t>(nullptr)) {
    locale_ = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  const char* const codeset =
      locale_ != static_cast<locale_t>(nullptr) ? ::nl_langinfo_l(CODESET, locale_) : "";
  utf8_ = std::strcmp(codeset, "UTF-8") == 0;
  if (!utf8_ && codeset[0] != '\0') {
    to_terminal_ = ::iconv_open(codeset, "UTF-8");
  }
}

TerminalCharset::~TerminalCharset() {
  if (to_terminal_ != NO_CONVERTER) {
    ::iconv_close(to_terminal_);
  }
  if (locale_ != static_cast<locale_t>(nullptr)) {
    ::freelocale(locale_);
  }
}

int TerminalCharset::cells_of(char32_t character) const {
  if (locale_ == static_cast<locale_t>(nullptr)) {
    return -1;
  }
  // wcwidth takes no locale argument, so the calling thread's locale is switched around it and
  // then restored.
  const locale_t before = ::uselocale(locale_);
  const int cells = ::wcwidth(static_cast<wchar_t>(character));
  ::uselocale(before);
  return cells;
}

void TerminalCharset::append_shown(std::string& to, std::string_view text) const {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char byte) {
    return static_cast<unsigned char>(byte) < FIRST_NON_ASCII;
  });
  if (utf8_ || ascii) {
    to += text;
    return;
  }
  std::array<char, 256> room{};
  // iconv reads through a char*, but never writes through it.
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  while (in_left > 0) {
    char* out = room.data();
    std::size_t out_left = room.size();
    const std::size_t done = to_terminal_ == NO_CONVERTER
                                 ? static_cast<std::size_t>(-1)
                                 : ::iconv(to_terminal_, &in, &in_left, &out, &out_left);
    // Read before the append below, which may allocate and change errno.
    const int error = to_terminal_ == NO_CONVERTER ? EILSEQ : errno;
    to.append(room.data(), room.size() - out_left);
    // iconv has moved `in` past what it converted, so a full room just starts another round: 300
    // one-byte results go out as 256, then 44.
    if (done != static_cast<std::size_t>(-1) || error == E2BIG) {
      continue;
    }
    // A character the set lacks (or no converter at all): one '?', and on past it.
    to += '?';
    const std::size_t skipped = character_length(std::string_view(in, in_left));
    in += skipped;
    in_left -= skipped;
  }
  // A set with shift states may need closing bytes here; the call also resets the converter for
  // the next text.
  if (to_terminal_ != NO_CONVERTER) {
    char* out = room.data();
    std::size_t out_left = room.size();
    ::iconv(to_terminal_, nullptr, nullptr, &out, &out_left);
    to.append(room.data(), room.size() - out_left);
  }
}

}  // namespace squash::platform
