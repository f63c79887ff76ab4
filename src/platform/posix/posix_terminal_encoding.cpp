/*
 * Spells cursor moves and the hand-back as escape sequences, appended to the caller's string so
 * that several operations can gather in one buffer.
 */
#include "platform/posix/posix_terminal_encoding.hpp"

#include <array>
#include <charconv>

namespace squash::platform {
namespace {

// Room for the digits of any int, with its sign.
constexpr std::size_t NUMBER_DIGITS = 11;

void append_number(std::string& to, int value) {
  std::array<char, NUMBER_DIGITS> digits{};
  // A 32-bit int's longest form, -2147483648, fills the 11 characters exactly, so the conversion
  // cannot run out of room.
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  to.append(digits.data(), written.ptr);
}

}  // namespace

void append_move(std::string& to, TerminalCursor at) {
  to += "\x1b[";
  append_number(to, at.row);
  to += ';';
  append_number(to, at.column);
  to += 'H';
}

void append_hand_back(std::string& to, const HandBack& hand_back) {
  if (hand_back.at) {
    append_move(to, *hand_back.at);
  }
  if (hand_back.row_down) {
    to += LINE_DOWN;
  }
  to += SHOW_CURSOR;
}

}  // namespace squash::platform
