// The run with its console on a terminal, on a test terminal that records the order in
// which it is taken over and handed back: the break request is cleared before the
// take-over, a break during the take-over ends the run before it starts, and the modes
// go back while the terminal's signals are still watched.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "testkit/fake_terminal.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/model_conversion.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"

namespace squash::app {
namespace {

using namespace testkit;
using Events = std::vector<std::string>;

core::BreakRequest breaks;

bool break_pending() {
  return breaks.pending();
}

struct TerminalRun {
  TerminalRun() {
    fixture::put_small_corpus(disk);
    terminal.reported_size = {25, 80};
    terminal.cursor = platform::TerminalCursor{3, 1};
    breaks.take();
  }
  RunEnd run(const output::SquashTarget& target = {}) {
    driver::find_book_names(disk, names);
    return run_on_terminal(terminal, files, breaks, break_pending, names, target);
  }

  MemoryFileSystem disk;
  FaultyFileSystem files{disk};
  FakeTerminal terminal;
  driver::BookNames names;
};

TEST(TerminalRunTest, TheModesGoBackBeforeTheSignalsAreNoLongerWatched) {
  TerminalRun r;
  breaks.set(SIGINT);  // made before the console is taken over: not for this run
  const RunEnd end = r.run();
  EXPECT_EQ(end.status, EXIT_COMPLETE);
  EXPECT_EQ(end.break_signal, 0);
  EXPECT_EQ(r.terminal.events, (Events{"watch signals", "run modes", "ask cursor", "restore modes",
                                       "unwatch signals"}));
  EXPECT_EQ(r.disk.bytes_of("SQUASH"), fixture::small_corpus_squash());
  ASSERT_FALSE(r.terminal.drawn.empty());
  EXPECT_EQ(r.terminal.drawn.back(), "show cursor") << "the cursor shown at the end";
}

TEST(TerminalRunTest, ABreakWhileTheTerminalIsTakenOverEndsTheRunBeforeItStarts) {
  TerminalRun r;
  r.terminal.stalled = true;  // its output stopped: the take-over waits
  r.terminal.while_waiting = [] { breaks.set(SIGTERM); };
  const RunEnd end = r.run();
  EXPECT_EQ(end.status, BREAK_EXIT_BASE + SIGTERM);
  EXPECT_EQ(end.break_signal, SIGTERM);
  EXPECT_EQ(r.files.calls(), 0U) << "no file is touched";
  EXPECT_EQ(r.terminal.events,
            (Events{"watch signals", "run modes", "gave up", "restore modes", "unwatch signals"}));
  EXPECT_EQ(r.terminal.discards, 1) << "the keys typed ahead of the break are thrown away";
  EXPECT_FALSE(breaks.pending());
}

// The count of bytes with no character in the books' set is drawn after the last
// progress line, where a failure message would be.
TEST(TerminalRunTest, TheCountOfBytesWithNoCharacterIsDrawnBelowTheLastProgressLine) {
  TerminalRun r;
  r.terminal.reported_size = {25, 132};
  const output::TextConversion conversion = model_conversion("ISO-8859-7");
  output::SquashTarget target;
  target.conversion = conversion;
  EXPECT_EQ(r.run(target).status, EXIT_COMPLETE);
  const CleanRun expected =
      clean_run_of(fixture::small_corpus(), "\r\n", &model_table("ISO-8859-7"));
  ASSERT_EQ(expected.unmapped, 1u) << "0xFF of JUDGE has no character in ISO-8859-7";
  EXPECT_EQ(r.disk.bytes_of("SQUASH"), expected.squash);
  std::string notice = unmapped_notice(expected, "ISO-8859-7");
  notice.pop_back();
  EXPECT_TRUE(r.terminal.texts().ends_with(progress_line("REVEL") + notice)) << r.terminal.texts();
  const auto at = std::find(r.terminal.drawn.begin(), r.terminal.drawn.end(), "text " + notice);
  ASSERT_NE(at, r.terminal.drawn.end());
  EXPECT_EQ(*(at - 1), "line down") << "on the line below the last progress line";
}

}  // namespace
}  // namespace squash::app
