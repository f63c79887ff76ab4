/*
 * Turns a file name into text that can stand in a message, by one of two quoting styles chosen by
 * the host family. Both styles walk the name from its start and ask the same helper whether the
 * next UTF-8 character may stand as it is: if so, the whole character is copied, else one byte is
 * escaped and the walk goes on at the next byte. A name of plain ASCII marks, letters and digits
 * can skip the quoting altogether. Nothing is kept between calls.
 */
#include "core/quoted_name.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/utf8.hpp"
#include "platform/conventions.hpp"

namespace squash::core {
namespace {

constexpr char32_t FIRST_PRINTABLE = 0x20;
constexpr char32_t DELETE = 0x7f;
constexpr char32_t FIRST_C1 = 0x80;
constexpr char32_t LAST_C1 = 0x9f;

// The C escapes that read better than their octal number.
struct NamedEscape {
  char byte;
  char letter;
};
constexpr std::array NAMED_ESCAPES{
    NamedEscape{'\a', 'a'}, NamedEscape{'\b', 'b'}, NamedEscape{'\t', 't'}, NamedEscape{'\n', 'n'},
    NamedEscape{'\v', 'v'}, NamedEscape{'\f', 'f'}, NamedEscape{'\r', 'r'}};

// The length of the valid UTF-8 character at the start of `bytes` that may stand as it
// is; 0 when its first byte must be escaped.
std::size_t shown_character_length(std::string_view bytes) {
  const std::optional<Utf8Character> character = first_utf8_character(bytes);
  if (!character) {
    return 0;
  }
  const char32_t code = character->code;
  const bool control = code < FIRST_PRINTABLE || code == DELETE;
  // The conditional binds loosest, so either group of controls gives 0. U+0085 gives 0 although
  // its two bytes are valid UTF-8.
  return control || (code >= FIRST_C1 && code <= LAST_C1) ? 0 : character->length;
}

void append_escaped(std::string& to, char byte) {
  for (const NamedEscape& named : NAMED_ESCAPES) {
    if (named.byte == byte) {
      to += '\\';
      to += named.letter;
      return;
    }
  }
  // Unsigned first, since a plain char may be negative. Three digits are always written, so a
  // digit that follows in the name can't join the escape: 0xe9 gives 3, 5, 1.
  const auto value = static_cast<unsigned char>(byte);
  to += '\\';
  to += static_cast<char>('0' + ((value >> 6) & 7));
  to += static_cast<char>('0' + ((value >> 3) & 7));
  to += static_cast<char>('0' + (value & 7));
}

}  // namespace

std::string quoted_name(std::string_view name) {
  return platform::host_family() == platform::HostFamily::windows ? cmd_quoted_name(name)
                                                                  : shell_quoted_name(name);
}

std::string cmd_quoted_name(std::string_view name) {
  constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
  std::string quoted = "\"";
  for (std::size_t at = 0; at < name.size();) {
    // The double quote is printable, so it is singled out here; copied as it is, it would end the
    // quoted text early.
    const std::size_t shown = name[at] == '"' ? 0 : shown_character_length(name.substr(at));
    if (shown > 0) {
      quoted.append(name.substr(at, shown));
      at += shown;
      continue;
    }
    const auto value = static_cast<unsigned char>(name[at]);
    quoted += "\\x";
    quoted += HEX_DIGITS[value >> 4];
    quoted += HEX_DIGITS[value & 0xf];
    ++at;
  }
  return quoted + "\"";
}

std::string shell_quoted_name(std::string_view name) {
  if (name.empty()) {
    return "''";
  }
  std::string quoted;
  // Which kind of quoted part is open at the end of `quoted`; both kinds close with the same
  // single quote.
  enum class Part { none, plain, escaped } open = Part::none;
  const auto enter = [&](Part part) {
    if (open == part) {
      return;
    }
    if (open != Part::none) {
      quoted += '\'';
    }
    quoted += part == Part::escaped ? "$'" : "'";
    open = part;
  };
  for (std::size_t at = 0; at < name.size();) {
    // Tested before the printable check, which would let the quote through into a plain part and
    // so close it.
    if (name[at] == '\'') {
      if (open != Part::none) {
        quoted += '\'';
        open = Part::none;
      }
      quoted += "\\'";
      ++at;
      continue;
    }
    const std::size_t shown = shown_character_length(name.substr(at));
    if (shown > 0) {
      enter(Part::plain);
      quoted.append(name.substr(at, shown));
      at += shown;
    } else {
      enter(Part::escaped);
      append_escaped(quoted, name[at]);
      // One byte only: for U+0085 (0xc2 0x85) the second byte is then met alone, starts no
      // character, and is escaped too, giving \302\205.
      ++at;
    }
  }
  if (open != Part::none) {
    quoted += '\'';
  }
  return quoted;
}

std::string shown_name(std::string_view name) {
  // A backslash is a separator to cmd, and a quoting character to a shell.
  const std::string_view marks = platform::host_family() == platform::HostFamily::windows
                                     ? std::string_view("._-+,/@%:=\\")
                                     : std::string_view("._-+,/@%:=");
  const auto plain = [marks](char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || marks.find(byte) != std::string_view::npos;
  };
  // all_of holds for an empty name, so that is tested apart; it must show as a pair of quotes, not
  // as nothing.
  if (!name.empty() && std::all_of(name.begin(), name.end(), plain)) {
    return std::string(name);
  }
  return quoted_name(name);
}

}  // namespace squash::core
