// The quoting of names for messages, on any name: what comes out holds no byte a terminal
// would obey, and reads back as the name itself, the way the shell reads it (for the
// shell's quoting) and the way its \xHH escapes say (for cmd's).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/quoted_name.hpp"

namespace {

bool is_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f;
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') {
    return digit - '0';
  }
  if (digit >= 'a' && digit <= 'f') {
    return digit - 'a' + 10;
  }
  if (digit >= 'A' && digit <= 'F') {
    return digit - 'A' + 10;
  }
  return -1;
}

// What a POSIX shell makes of `quoted`: '...' as it stands, \' a quote, $'...' with the
// C escapes. Nothing when it holds anything else.
std::optional<std::string> shell_reading(std::string_view quoted) {
  std::string name;
  std::size_t at = 0;
  while (at < quoted.size()) {
    if (quoted.substr(at, 2) == "\\'") {
      name += '\'';
      at += 2;
    } else if (quoted[at] == '\'') {
      const std::size_t end = quoted.find('\'', at + 1);
      if (end == std::string_view::npos) {
        return std::nullopt;
      }
      name.append(quoted.substr(at + 1, end - at - 1));
      at = end + 1;
    } else if (quoted.substr(at, 2) == "$'") {
      at += 2;
      while (at < quoted.size() && quoted[at] != '\'') {
        if (quoted[at] != '\\' || at + 1 >= quoted.size()) {
          name += quoted[at++];
          continue;
        }
        const char letter = quoted[at + 1];
        const std::string_view named = "abtnvfr";
        const std::string_view bytes = "\a\b\t\n\v\f\r";
        if (const std::size_t which = named.find(letter); which != std::string_view::npos) {
          name += bytes[which];
          at += 2;
        } else if (letter >= '0' && letter <= '7') {
          int value = 0;
          std::size_t digits = 0;
          while (digits < 3 && at + 1 + digits < quoted.size() && quoted[at + 1 + digits] >= '0' &&
                 quoted[at + 1 + digits] <= '7') {
            value = value * 8 + (quoted[at + 1 + digits] - '0');
            ++digits;
          }
          name += static_cast<char>(value);
          at += 1 + digits;
        } else {
          name += letter;  // \\ and \' stand for themselves
          at += 2;
        }
      }
      if (at >= quoted.size()) {
        return std::nullopt;
      }
      ++at;
    } else {
      return std::nullopt;
    }
  }
  return name;
}

// What cmd's quoting stands for: "..." with \xHH for the escaped bytes.
std::optional<std::string> cmd_reading(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    return std::nullopt;
  }
  std::string name;
  for (std::size_t at = 1; at + 1 < quoted.size();) {
    if (quoted.substr(at, 2) == "\\x" && at + 4 < quoted.size() + 1 &&
        hex_value(quoted[at + 2]) >= 0 && hex_value(quoted[at + 3]) >= 0) {
      name += static_cast<char>(hex_value(quoted[at + 2]) * 16 + hex_value(quoted[at + 3]));
      at += 4;
    } else {
      name += quoted[at++];
    }
  }
  return name;
}

void check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::string shell = squash::core::shell_quoted_name(name);
  const std::string cmd = squash::core::cmd_quoted_name(name);
  for (const std::string* quoted : {&shell, &cmd}) {
    for (const char byte : *quoted) {
      check(!is_control(static_cast<unsigned char>(byte)));
    }
  }
  check(shell_reading(shell) == name);
  // A backslash of the name itself is no escape to cmd's reader; only a name without
  // "\x" reads back unchanged.
  if (name.find("\\x") == std::string::npos) {
    check(cmd_reading(cmd) == name);
  }
  return 0;
}
