/*
 * Pins the exact bytes of the drawing constants, the hand-back and the cursor move, including
 * their order.
 */
#include "platform/posix/posix_terminal_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace squash::platform {
namespace {

TEST(TerminalEncodingTest, EachOperationIsItsEscapeSequence) {
  EXPECT_EQ(TAKE_OVER_SCREEN, "\x1b[?25l\x1b[m");
  EXPECT_EQ(SHOW_CURSOR, "\x1b[?25h");
  EXPECT_EQ(LINE_DOWN,
            "\x1b"
            "D");
  struct Case {
    HandBack hand_back;
    std::string bytes;
  };
  // Row 25 with the row down gives the move, then ESC D, then the cursor shown; with no position,
  // only the last remains.
  const Case cases[] = {
      {{TerminalCursor{1, 1}, false}, "\x1b[1;1H\x1b[?25h"},
      {{TerminalCursor{25, 1}, true},
       "\x1b[25;1H\x1b"
       "D\x1b[?25h"},
      {{TerminalCursor{123, 4567}, false}, "\x1b[123;4567H\x1b[?25h"},
      {{std::nullopt, false}, "\x1b[?25h"},
  };
  for (const Case& c : cases) {
    // Starting from a filled buffer proves that the bytes are appended and what was there stays.
    std::string bytes = "before";
    append_hand_back(bytes, c.hand_back);
    EXPECT_EQ(bytes, "before" + c.bytes);
  }
  std::string move;
  append_move(move, {2, 30});
  EXPECT_EQ(move, "\x1b[2;30H");
}

}  // namespace
}  // namespace squash::platform
