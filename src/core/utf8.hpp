#pragma once
// Reading UTF-8 a character at a time: the names and the host's words that messages show
// are UTF-8, and what shows them (the quoting, the screen) takes them a character at a
// time.

#include <cstddef>
#include <optional>
#include <string_view>

namespace squash::core {

// One character at the start of some UTF-8 bytes.
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;  // the bytes it takes, 1 to 4
};

// The character that `bytes` starts with, when they start with a valid UTF-8 character
// (its shortest form, no surrogate, no more than U+10FFFF); nothing when they are empty
// or their first byte starts none.
std::optional<Utf8Character> first_utf8_character(std::string_view bytes);

}  // namespace squash::core
