#pragma once
// The terminal's drawing operations as the escape sequences of a POSIX terminal (ECMA-48,
// as xterm and its kin take them), appended to a buffer without taking memory of their
// own once the buffer has its room.

#include <string>
#include <string_view>

#include "platform/terminal.hpp"

namespace squash::platform {

// The cursor hidden, the normal colours: ESC [ ? 25 l, ESC [ m.
inline constexpr std::string_view TAKE_OVER_SCREEN = "\x1b[?25l\x1b[m";
// ESC [ ? 25 h.
inline constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
// Index, ESC D: a row down, scrolling the screen up on the bottom row.
inline constexpr std::string_view LINE_DOWN =
    "\x1b"
    "D";

// ESC [ row ; column H.
void append_move(std::string& to, TerminalCursor at);

// The hand-back's operations: the move, the row down, the cursor shown.
void append_hand_back(std::string& to, const HandBack& hand_back);

}  // namespace squash::platform
