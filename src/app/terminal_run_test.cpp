// The run with its console on a terminal, on a test terminal that records the order in
// which it is taken over and handed back: the break request is cleared before the
// take-over, a break during the take-over ends the run before it starts, and the modes
// go back while the terminal's signals are still watched.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "testkit/fake_terminal.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/small_corpus.hpp"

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
  RunEnd run() {
    driver::find_book_names(disk, names);
    return run_on_terminal(terminal, files, breaks, break_pending, names);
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

}  // namespace
}  // namespace squash::app
