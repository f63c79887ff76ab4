#include "output/terminal_painter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "output/screen_console.hpp"
#include "testkit/fake_terminal.hpp"

namespace squash::output {
namespace {

using Drawn = testkit::FakeTerminal;
using testkit::Operations;

// The break request of the painters here: none is ever made.
core::BreakRequest breaks;

// A clock for a console whose lines never come close enough together to be batched: each
// reading is a batch's time after the one before.
ScreenConsole::Clock never_batched() {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  return [now] { return *now += LINE_BATCH_TIME; };
}

// A clock the test moves by hand.
struct HandClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1));
  ScreenConsole::Clock reader() const {
    return [at = now] { return *at; };
  }
  void pass(std::chrono::milliseconds time) const { *now += time; }
};

// Puts `text` on the console and shows it: a console holds a line's texts until the line
// ends or, as here, a message ends there.
void show(ScreenConsole& console, std::string_view text) {
  console.put_text(text);
  console.end_failure_message();
}

TEST(TerminalPainterTest, NoByteOfATextReachesTheTerminalRaw) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
  }
  Drawn terminal;
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  show(console, every_byte);
  // Every text the terminal is given is glyphs: the printable ASCII bytes 0x20-0x7E as
  // themselves, every other byte as '?'.
  const std::string printable =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  ASSERT_EQ(printable.size(), 95U);
  const std::string glyphs = std::string(0x20, '?') + printable + std::string(0x81, '?');
  EXPECT_EQ(terminal.texts(), glyphs) << "one glyph per byte, by the table";
}

TEST(TerminalPainterTest, ConsecutiveCellsNeedOneMoveAndTheLastColumnForcesTheNext) {
  Drawn terminal;
  const ScreenSize size{3, 4};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 2}, painter);
  show(console, "abcd");
  EXPECT_EQ(terminal.drawn, (Operations{"move 1;2", "text abc", "move 2;1", "text d"}));
}

// In the background the painter sends nothing, and it does not trust its idea of the
// terminal's cursor afterwards: the first cell drawn back in the foreground comes with a
// move of its own.
TEST(TerminalPainterTest, NothingIsSentWhileTheProcessIsInTheBackground) {
  Drawn terminal;
  const ScreenSize size{5, 20};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  show(console, "ab");
  terminal.drawn.clear();
  terminal.foreground = false;
  console.put_text("cd");
  console.end_line();
  EXPECT_EQ(terminal.drawn, Operations{});
  terminal.foreground = true;
  show(console, "e");
  EXPECT_EQ(terminal.drawn, (Operations{"move 2;1", "text e"}));
}

// Handed back at a stop and taken again, the terminal's cursor stands wherever the shell
// left it: the console goes on from there, and from the bottom row of a fresh line when
// the terminal does not say.
TEST(TerminalPainterTest, TakenAgainAfterAStopTheConsoleGoesOnWhereTheCursorNowStands) {
  Drawn terminal;
  const ScreenSize size{5, 20};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter);
  show(console, "before");
  terminal.drawn.clear();
  terminal.next_reclaim = platform::Reclaim{true, platform::TerminalCursor{4, 1}, {5, 20}};
  show(console, "after");
  EXPECT_EQ(terminal.drawn, (Operations{"move 4;1", "text after"}));
  EXPECT_EQ(console.screen().cursor(), (ScreenPosition{4, 6}));

  terminal.drawn.clear();
  terminal.next_reclaim = platform::Reclaim{true, std::nullopt, {5, 20}};
  show(console, "x");
  EXPECT_EQ(terminal.drawn, (Operations{"move 5;1", "line down", "text x"}))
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
    Operations drawn;
  };
  const Case cases[] = {
      {"taller and wider: the old last column is no longer the last",
       {40, 30},
       {12, 19},
       "abcdef",
       {"move 12;19", "text abcdef"}},
      {"narrower and shorter: the new last column wraps on the new bottom row",
       {3, 10},
       {3, 8},
       "abcd",
       {"move 3;8", "text abc", "move 3;1", "line down", "text d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn terminal;
    const ScreenSize size{5, 20};
    TerminalPainter painter(terminal, size, breaks);
    ScreenConsole console(size, {1, 1}, painter);
    show(console, "before");
    terminal.drawn.clear();
    terminal.next_reclaim = platform::Reclaim{true, c.cursor, c.size};
    show(console, c.text);
    EXPECT_EQ(terminal.drawn, c.drawn);
    EXPECT_EQ(console.screen().size(), (ScreenSize{c.size.rows, c.size.columns}));
  }
}

// On a terminal that takes nothing, a break ends the run and nothing waits after it: a
// break that comes while a line's draw waits gives the draw up; a break between a
// line's texts leaves them held, and the run's end shows them without waiting. The break
// is taken, and what the terminal does not take goes, the hand-back's bytes too.
TEST(TerminalPainterTest, OnATerminalThatTakesNothingABreakEndsTheRunAndNothingWaits) {
  static core::BreakRequest request;
  struct Case {
    std::string name;
    bool while_waiting;  // the break comes while a draw waits, not before the key
    int cause;
  };
  const Case cases[] = {
      {"a break while the line's draw waits", true, SIGTERM},
      {"a break between the line's texts", false, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request.take();
    static int cause = 0;
    cause = c.cause;
    Drawn terminal;
    terminal.watch_signals([] { return request.pending(); });
    const ScreenSize size{5, 40};
    TerminalPainter painter(terminal, size, request);
    ScreenConsole console(size, {1, 1}, painter);
    console_write_text(console, request, PROGRESS_PREFIX);
    terminal.stalled = true;
    if (c.while_waiting) {
      terminal.while_waiting = [] { request.set(cause); };
    } else {
      request.set(c.cause);
    }
    try {
      console_write_text(console, request, "GENES");
      console.end_line();
      ADD_FAILURE() << "the break did not end the run";
    } catch (const core::RunBreak& taken) {
      EXPECT_EQ(taken.cause, c.cause);
    }
    EXPECT_FALSE(request.pending()) << "the break is taken";
    console.show_held_text();  // a wait would throw: the fake's stall waits for a break
    painter.hand_back(console.screen().cursor(), console.screen().wrap_pending(),
                      platform::Wait::never);
    EXPECT_EQ(terminal.drawn, Operations{});
  }
}

// A break between a progress line's prefix and its key: the prefix stands on its row,
// and the hand-back puts the prompt on the row below it, never the prefix there.
TEST(TerminalPainterTest, ABreakAfterThePrefixLeavesItOnItsRowAndThePromptBelow) {
  static core::BreakRequest request;
  Drawn terminal;
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size, request);
  ScreenConsole console(size, {2, 1}, painter);
  console_write_text(console, request, PROGRESS_PREFIX);
  request.set(SIGINT);
  EXPECT_THROW(console_write_text(console, request, "GENES"), core::RunBreak);
  console.show_held_text();  // as the run's end does, whatever ended it
  painter.hand_back(console.screen().cursor(), console.screen().wrap_pending(),
                    platform::Wait::never);
  EXPECT_EQ(terminal.drawn, (Operations{"move 2;1", "text " + std::string(PROGRESS_PREFIX),
                                        "move 3;1", "show cursor"}));
}

// A progress line goes to the terminal in one flush when it ends (lines far enough
// apart not to be batched). A stop or a resize before that finds its texts shown already,
// and the line goes on where the terminal's cursor then stands.
TEST(TerminalPainterTest, AProgressLineIsSentWholeWhenItEndsAndAStopMidwayFindsItShown) {
  Drawn terminal;
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size, breaks);
  ScreenConsole console(size, {1, 1}, painter, {}, never_batched());
  console_write_text(console, breaks, PROGRESS_PREFIX);
  console_write_text(console, breaks, "GENES");
  EXPECT_EQ(terminal.drawn, Operations{}) << "nothing before the line's end";
  EXPECT_EQ(terminal.hand_back, (platform::HandBack{{{2, 1}}, false}))
      << "the hand-back is where the texts held leave the cursor";
  console.end_line();
  EXPECT_EQ(terminal.drawn, (Operations{"move 1;1", "text " + std::string(PROGRESS_PREFIX),
                                        "text GENES", "move 2;1"}));

  terminal.drawn.clear();
  console_write_text(console, breaks, PROGRESS_PREFIX);
  terminal.next_reclaim = platform::Reclaim{true, platform::TerminalCursor{4, 1}, {5, 40}};
  console_write_text(console, breaks, "EXODU");
  EXPECT_EQ(terminal.drawn, (Operations{"text " + std::string(PROGRESS_PREFIX)}))
      << "the prefix went out before the stop";
  console.end_line();
  EXPECT_EQ(terminal.drawn, (Operations{"text " + std::string(PROGRESS_PREFIX), "move 4;1",
                                        "text EXODU", "move 5;1"}));
}

// Lines that end within LINE_BATCH_TIME of the last send are held and go out together: at
// a tick once that time has passed since the last send (not before), before a wait on a medium, at
// the end of a failure message, and at a stop, which does what was gathered first. In the
// background nothing is held: what is drawn there is dropped, never sent later.
TEST(TerminalPainterTest, LinesCloseTogetherGoOutInOneBatch) {
  const ScreenSize size{10, 40};
  const auto line = [](ScreenConsole& console, std::string_view key) {
    console_write_text(console, breaks, PROGRESS_PREFIX);
    console_write_text(console, breaks, key);
    console.end_line();
  };
  struct Case {
    std::string name;
    std::function<void(ScreenConsole&, Drawn&, const HandClock&)> send;
  };
  const Case cases[] = {
      {"a tick once the time has passed",
       [](ScreenConsole& console, Drawn& terminal, const HandClock& clock) {
         clock.pass(LINE_BATCH_TIME - std::chrono::milliseconds(11));
         console.tick();
         EXPECT_EQ(terminal.flushes, 1) << "a tick before the time sends nothing";
         clock.pass(std::chrono::milliseconds(1));
         console.tick();
       }},
      {"before a wait on a medium", [](ScreenConsole& console, Drawn& /*terminal*/,
                                       const HandClock& /*clock*/) { console.show_before_wait(); }},
      {"the end of a failure message",
       [](ScreenConsole& console, Drawn& /*terminal*/, const HandClock& /*clock*/) {
         console.end_failure_message();
       }},
      {"a stop",
       [](ScreenConsole& console, Drawn& terminal, const HandClock& /*clock*/) {
         terminal.next_reclaim = platform::Reclaim{true, platform::TerminalCursor{4, 1}, {10, 40}};
         console.fit("x");  // the next draw finds the terminal handed back and taken again
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn terminal;
    TerminalPainter painter(terminal, size, breaks);
    HandClock clock;
    ScreenConsole console(size, {1, 1}, painter, {}, clock.reader());
    line(console, "GENES");
    EXPECT_EQ(terminal.flushes, 1) << "the first line, with nothing sent before it, goes at once";
    terminal.drawn.clear();
    clock.pass(std::chrono::milliseconds(5));
    line(console, "EXODU");
    clock.pass(std::chrono::milliseconds(5));
    line(console, "LEVIT");
    EXPECT_EQ(terminal.drawn, Operations{}) << "two lines within the time are held";
    EXPECT_EQ(terminal.flushes, 1);
    c.send(console, terminal, clock);
    EXPECT_LE(terminal.flushes, 2) << "in one go";
    EXPECT_EQ(terminal.texts().substr(0, 2 * PROGRESS_PREFIX.size() + 10),
              std::string(PROGRESS_PREFIX) + "EXODU" + std::string(PROGRESS_PREFIX) + "LEVIT")
        << "both lines, in order";
  }

  // In the background a line is never held.
  Drawn terminal;
  TerminalPainter painter(terminal, size, breaks);
  HandClock clock;
  ScreenConsole console(size, {1, 1}, painter, {}, clock.reader());
  line(console, "GENES");
  terminal.foreground = false;
  line(console, "EXODU");
  EXPECT_EQ(terminal.flushes, 2) << "flushed, and so dropped, at once";
  terminal.foreground = true;
  clock.pass(LINE_BATCH_TIME);
  console.tick();
  console.show_before_wait();
  EXPECT_EQ(terminal.flushes, 2) << "nothing drawn in the background is sent later";
}

// A batch sent at a tick goes out in the middle of a book: a break while it waits on a
// terminal that takes nothing gives the wait up but does not end the run there (SQUASH
// holds whole books at a break); the break is left for the next break point.
TEST(TerminalPainterTest, ABreakWhileABatchWaitsIsLeftForTheNextBreakPoint) {
  static core::BreakRequest request;
  request.take();
  Drawn terminal;
  terminal.watch_signals([] { return request.pending(); });
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size, request);
  HandClock clock;
  ScreenConsole console(size, {1, 1}, painter, {}, clock.reader());
  console.put_text("GENES");
  console.end_line();
  console.put_text("EXODU");
  console.end_line();  // held: within the batch's time
  terminal.stalled = true;
  terminal.while_waiting = [] { request.set(SIGINT); };
  clock.pass(LINE_BATCH_TIME);
  EXPECT_NO_THROW(console.tick());
  EXPECT_EQ(terminal.events.back(), "gave up");
  EXPECT_TRUE(request.pending()) << "the break waits for the next break point";
  EXPECT_THROW(core::break_point(request), core::RunBreak);
}

// The hand-back puts the shell's prompt on a line of its own, and is known to the
// terminal after every draw, for a stop that may come at any moment.
TEST(TerminalPainterTest, TheHandBackLeavesTheCursorShownAtTheStartOfAFreshLine) {
  struct Case {
    std::string name;
    ScreenPosition start;
    std::string text;
    platform::HandBack hand_back;
    Operations drawn;
    bool line_end_after = false;  // the text's line ended, as a progress line's does
  };
  const Case cases[] = {
      {"at column 1 already", {2, 1}, "", {{{2, 1}}, false}, {"move 2;1", "show cursor"}},
      {"behind a text", {2, 1}, "Error 6", {{{3, 1}}, false}, {"move 3;1", "show cursor"}},
      {"behind a text on the bottom row",
       {3, 1},
       "Error 6",
       {{{3, 1}}, true},
       {"move 3;1", "line down", "show cursor"}},
      {"a wrap pending in the last cell",
       {3, 7},
       "ab",
       {{{3, 1}}, true},
       {"move 3;1", "line down", "show cursor"}},
      // The line end scrolled already: no row down, which would leave a blank row.
      {"after a line end on the bottom row",
       {3, 1},
       "Working",
       {{{3, 1}}, false},
       {"move 3;1", "show cursor"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn terminal;
    const ScreenSize size{3, 8};
    TerminalPainter painter(terminal, size, breaks);
    painter.begin();
    EXPECT_EQ(terminal.drawn, Operations{"take over"}) << "the cursor hidden, the normal colours";
    EXPECT_EQ(terminal.hand_back, platform::HandBack{}) << "the cursor shown where it stands";
    ScreenConsole console(size, c.start, painter, {}, never_batched());
    show(console, c.text);
    if (c.line_end_after) {
      console.end_line();
    }
    EXPECT_EQ(terminal.hand_back, c.hand_back) << "known before the end";
    terminal.drawn.clear();
    painter.hand_back(console.screen().cursor(), console.screen().wrap_pending(),
                      platform::Wait::for_room);
    EXPECT_EQ(terminal.drawn, c.drawn);
  }
}

}  // namespace
}  // namespace squash::output
