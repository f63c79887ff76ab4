/*
 * Walks a name character by character, letting each stand as it is or escaping it byte by byte.
 * shown_character_length decides this for both quoting styles; when it returns 0, the caller
 * escapes a single byte and tries again at the next one, so a broken sequence never swallows the
 * valid text after it. quoted_name picks the style by host, and shown_name skips quoting for names
 * made of plain characters.
 */
#include "core/quoted_name.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/conventions.hpp"

namespace squash::core {
namespace {

constexpr unsigned char FIRST_PRINTABLE = 0x20;
constexpr unsigned char DELETE = 0x7f;
constexpr unsigned char FIRST_NON_ASCII = 0x80;
// Code points, not bytes: they are compared after decoding, since U+009B arrives as the two bytes
// C2 9B.
constexpr char32_t FIRST_C1 = 0x80;
constexpr char32_t LAST_C1 = 0x9f;

// The C escapes that read better than their octal number.
struct NamedEscape {
  char byte;
  char letter;
};
// Quote and backslash are absent because shell_quoted_name never passes them to append_escaped: it
// writes the quote itself, and a backslash is printable.
constexpr std::array NAMED_ESCAPES{
    NamedEscape{'\a', 'a'}, NamedEscape{'\b', 'b'}, NamedEscape{'\t', 't'}, NamedEscape{'\n', 'n'},
    NamedEscape{'\v', 'v'}, NamedEscape{'\f', 'f'}, NamedEscape{'\r', 'r'}};

// The length of the valid UTF-8 character at the start of `bytes` that may stand as it
// is; 0 when its first byte must be escaped.
std::size_t shown_character_length(std::string_view bytes) {
  // Reads the first byte unchecked, so `bytes` must not be empty. The cast keeps bytes from 0x80
  // up from comparing as negative where char is signed.
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first < FIRST_NON_ASCII) {
    return first >= FIRST_PRINTABLE && first != DELETE ? 1 : 0;
  }
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;  // the smallest code of that length: shorter forms are invalid
  if ((first & 0xe0) == 0xc0) {
    length = 2, code = first & 0x1fU, smallest = 0x80;
  } else if ((first & 0xf0) == 0xe0) {
    length = 3, code = first & 0x0fU, smallest = 0x800;
  } else if ((first & 0xf8) == 0xf0) {
    length = 4, code = first & 0x07U, smallest = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads `length` bytes.
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0) != 0x80) {
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, which
    // is at least 0x800 and so a valid three-byte form.
    code = (code << 6) | (next & 0x3fU);
  }
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  // C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach, and is refused as overlong.
  if (code < smallest || code > 0x10ffff || surrogate || (code >= FIRST_C1 && code <= LAST_C1)) {
    return 0;
  }
  return length;
}

void append_escaped(std::string& to, char byte) {
  for (const NamedEscape& named : NAMED_ESCAPES) {
    if (named.byte == byte) {
      to += '\\';
      to += named.letter;
      return;
    }
  }
  // Three octal digits, high bits first: 0x9B gives 2, 3, 3 and so \233.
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
    // The double quote is printable, so it has to be forced into the escape branch or it would end
    // the quoting early.
    const std::size_t shown = name[at] == '"' ? 0 : shown_character_length(name.substr(at));
    if (shown > 0) {
      quoted.append(name.substr(at, shown));
      at += shown;
      continue;
    }
    // Unsigned, so that both halves are valid indexes: 0x1B gives 1 and b.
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
  // The quoting now open at the end of `quoted`; at most one is open at a time.
  enum class Part { none, plain, escaped } open = Part::none;
  // Switches quoting just when the kind changes, so neighbouring characters of one kind share a
  // pair of quotes: a, tab, b becomes 'a'$'\t''b'.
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
    // No escape works inside single quotes, so the open part is closed first. The next character
    // opens a new one, and a name that is just a quote gets no surrounding quotes.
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
      ++at;
    }
  }
  // Nothing is open here when the name ended in a single quote.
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
  // all_of is true for an empty range, so without the first test an empty name would be shown as
  // nothing.
  if (!name.empty() && std::all_of(name.begin(), name.end(), plain)) {
    return std::string(name);
  }
  return quoted_name(name);
}

}  // namespace squash::core
