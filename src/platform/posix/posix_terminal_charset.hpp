#pragma once
// The user's terminal's character set, as the user's locale names it (LC_ALL, LC_CTYPE,
// LANG): how many cells each character takes there, and the bytes that show a text in
// UTF-8 there. The process's own locale stays "C" throughout.

#include <iconv.h>
#include <locale.h>

#include <string>
#include <string_view>

namespace squash::platform {

class TerminalCharset {
 public:
  // The user's locale's set; the C locale's (ASCII) when the user's cannot be had.
  TerminalCharset();
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;
  ~TerminalCharset();

  // wcwidth's count in the user's locale: 1, 2, 0 for a mark, -1 for a control character
  // or one the set lacks.
  int cells_of(char32_t character) const;

  // Appends `text` (UTF-8) to `to` in the terminal's set: as it is where that is UTF-8;
  // else converted, a character the set lacks as one '?'.
  void append_shown(std::string& to, std::string_view text) const;

 private:
  locale_t locale_ = nullptr;
  bool utf8_ = false;
  iconv_t to_terminal_ = reinterpret_cast<iconv_t>(-1);  // for another set than UTF-8
};

}  // namespace squash::platform
