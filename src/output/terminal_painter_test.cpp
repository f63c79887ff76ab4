#include "output/terminal_painter.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "output/screen_console.hpp"
#include "testkit/fake_terminal.hpp"

namespace squash::output {
namespace {

using SentBytes = testkit::FakeTerminal;

// The break request of the painters here: none is ever made.
core::BreakRequest breaks;

TEST(TerminalPainterTest, NoByteOfATextReachesTheTerminalRaw) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
  }
  SentBytes terminal;
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  console.put_text(every_byte);
  // What goes out is escape sequences and printable ASCII only: every ESC starts a
  // cursor move or a scroll of the painter's own, and nothing else is a control byte.
  std::string rest = terminal.sent;
  for (std::size_t esc = rest.find('\x1b'); esc != std::string::npos; esc = rest.find('\x1b')) {
    const std::size_t end = rest[esc + 1] == '[' ? rest.find('H', esc) : esc + 1;
    ASSERT_NE(end, std::string::npos);
    rest.erase(esc, end - esc + 1);
  }
  // The printable ASCII bytes 0x20-0x7E are drawn as themselves, every other byte as '?'.
  const std::string printable =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  ASSERT_EQ(printable.size(), 95U);
  const std::string glyphs = std::string(0x20, '?') + printable + std::string(0x81, '?');
  EXPECT_EQ(rest, glyphs) << "one glyph per byte, by the table";
}

TEST(TerminalPainterTest, ConsecutiveCellsNeedOneMoveAndTheLastColumnForcesTheNext) {
  SentBytes terminal;
  const ScreenSize size{3, 4};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 2}, painter);
  console.put_text("abcd");
  EXPECT_EQ(terminal.sent, "\x1b[1;2Habc\x1b[2;1Hd");
}

// In the background the painter sends nothing, and it does not trust its idea of the
// terminal's cursor afterwards: the first cell drawn back in the foreground comes with a
// move of its own.
TEST(TerminalPainterTest, NothingIsSentWhileTheProcessIsInTheBackground) {
  SentBytes terminal;
  const ScreenSize size{5, 20};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  console.put_text("ab");
  terminal.sent.clear();
  terminal.foreground = false;
  console.put_text("cd");
  console.end_line();
  EXPECT_EQ(terminal.sent, "");
  terminal.foreground = true;
  console.put_text("e");
  EXPECT_EQ(terminal.sent, "\x1b[2;1He");
}

// Handed back at a stop and taken again, the terminal's cursor stands wherever the shell
// left it: the console goes on from there, and from the bottom row of a fresh line when
// the terminal does not say.
TEST(TerminalPainterTest, TakenAgainAfterAStopTheConsoleGoesOnWhereTheCursorNowStands) {
  SentBytes terminal;
  const ScreenSize size{5, 20};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  console.put_text("before");
  terminal.sent.clear();
  terminal.next_reclaim = platform::Reclaim{true, platform::TerminalCursor{4, 1}, {5, 20}};
  console.put_text("after");
  EXPECT_EQ(terminal.sent, "\x1b[4;1Hafter");
  EXPECT_EQ(console.screen().cursor(), (ScreenPosition{4, 6}));

  terminal.sent.clear();
  terminal.next_reclaim = platform::Reclaim{true, std::nullopt, {5, 20}};
  console.put_text("x");
  EXPECT_EQ(terminal.sent,
            "\x1b[5;1H\x1b"
            "Dx")
      << "a scroll makes a fresh bottom row, then the text";
}

// Resized, the terminal says where its cursor now stands: the console goes on from there
// at the new size, wrapping at its new last column and scrolling at its new bottom row.
TEST(TerminalPainterTest, AfterAResizeTheConsoleGoesOnAtTheNewSize) {
  struct Case {
    std::string name;
    platform::TerminalSize size;
    platform::TerminalCursor cursor;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {"taller and wider: the old last column is no longer the last",
       {40, 30},
       {12, 19},
       "abcdef",
       "\x1b[12;19Habcdef"},
      {"narrower and shorter: the new last column wraps on the new bottom row",
       {3, 10},
       {3, 8},
       "abcd",
       "\x1b[3;8Habc\x1b[3;1H\x1b"
       "Dd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SentBytes terminal;
    const ScreenSize size{5, 20};
    TerminalPainter painter(terminal, size, breaks);
    ScreenConsole console(size, {1, 1}, painter);
    console.put_text("before");
    terminal.sent.clear();
    terminal.next_reclaim = platform::Reclaim{true, c.cursor, c.size};
    console.put_text(c.text);
    EXPECT_EQ(terminal.sent, c.sent);
    EXPECT_EQ(console.screen().size(), (ScreenSize{c.size.rows, c.size.columns}));
  }
}

// A break that comes while a draw waits on a terminal that takes nothing ends the run
// there: the draw gives up, and the break is taken.
TEST(TerminalPainterTest, ABreakWhileADrawWaitsEndsTheRunThere) {
  static core::BreakRequest waiting;
  SentBytes terminal;
  terminal.watch_signals([] { return waiting.pending(); });
  const ScreenSize size{5, 20};
  TerminalPainter painter(terminal, size, waiting);
  ScreenConsole console(size, {1, 1}, painter);
  terminal.stalled = true;
  terminal.while_waiting = [] { waiting.set(SIGTERM); };
  try {
    console.put_text("Working on file ");
    ADD_FAILURE() << "the draw did not end the run";
  } catch (const core::RunBreak& request) {
    EXPECT_EQ(request.cause, SIGTERM);
  }
  EXPECT_FALSE(waiting.pending()) << "the break is taken";
  EXPECT_EQ(terminal.sent, "");
  // The hand-back after it does not wait: what the terminal does not take goes.
  painter.hand_back(console.screen().cursor(), console.screen().wrap_pending(),
                    platform::Wait::never);
  EXPECT_EQ(terminal.sent, "");
}

// The hand-back puts the shell's prompt on a line of its own, and is known to the
// terminal after every draw, for a stop that may come at any moment.
TEST(TerminalPainterTest, TheHandBackLeavesTheCursorShownAtTheStartOfAFreshLine) {
  struct Case {
    std::string name;
    ScreenPosition start;
    std::string text;
    std::string hand_back;
  };
  const Case cases[] = {
      {"at column 1 already", {2, 1}, "", "\x1b[2;1H\x1b[?25h"},
      {"behind a text", {2, 1}, "Error 6", "\x1b[3;1H\x1b[?25h"},
      {"behind a text on the bottom row",
       {3, 1},
       "Error 6",
       "\x1b[3;1H\x1b"
       "D\x1b[?25h"},
      {"a wrap pending in the last cell",
       {3, 7},
       "ab",
       "\x1b[3;1H\x1b"
       "D\x1b[?25h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SentBytes terminal;
    const ScreenSize size{3, 8};
    TerminalPainter painter(terminal, size, breaks);
    painter.begin();
    ScreenConsole console(size, c.start, painter);
    console.put_text(c.text);
    EXPECT_EQ(terminal.hand_back, c.hand_back) << "known before the end";
    terminal.sent.clear();
    painter.hand_back(console.screen().cursor(), console.screen().wrap_pending(),
                      platform::Wait::for_room);
    EXPECT_EQ(terminal.sent, c.hand_back);
    EXPECT_EQ(terminal.take_over, "\x1b[?25l\x1b[m");
  }
}

}  // namespace
}  // namespace squash::output
