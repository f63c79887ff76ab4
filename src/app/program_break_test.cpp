// The break key: a request made at any moment of a run takes effect at the next break
// point, ends the run quietly with every book before it whole in SQUASH, and gives the
// exit status of its signal.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/small_corpus.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

std::string key_of(std::size_t book) {
  return std::string(driver::book_catalogue.at(book - 1).file_key);
}

// One run over the small corpus in memory.
struct BreakRun {
  BreakRun() { fixture::put_small_corpus(disk); }
  // Makes a break request, caused by `signal`, when book `book`'s file is closed: the
  // last thing the run does for that book. A second request follows, which must change
  // nothing.
  void break_at_close_of(std::size_t book, int signal) {
    files.on_call = [this, name = key_of(book), signal](const testkit::CallRecord& call) {
      if (call.call == testkit::Call::close && call.name == name) {
        breaks.set(signal);
        breaks.set(SIGTERM + SIGINT);
      }
    };
  }
  int run() { return run_program(files, console, breaks); }

  testkit::MemoryFileSystem disk;
  testkit::FaultyFileSystem files{disk};
  testkit::RecordingConsole console;
  BreakRequest breaks;
};

// The cause a hang-up gives (SIGHUP's number on POSIX hosts, a closed console on Windows).
constexpr int HANG_UP_CAUSE = 1;

TEST(BreakTest, ABreakDuringBookKEndsTheRunBeforeBookKPlusOnesProgressLine) {
  struct Case {
    std::size_t book;  // the book being converted when the request is made
    int signal;
  };
  const Case cases[] = {
      {1, SIGINT},         // the next book is there
      {7, SIGTERM},        // the next book, RUTH, is missing: its file is still created
      {8, HANG_UP_CAUSE},  // the next book is there and empty
      {65, SIGINT},        // the next book is the last
  };
  const auto corpus = fixture::small_corpus();
  for (const Case& c : cases) {
    SCOPED_TRACE("a break during book " + std::to_string(c.book));
    BreakRun r;
    r.break_at_close_of(c.book, c.signal);
    EXPECT_EQ(r.run(), BREAK_EXIT_BASE + c.signal);
    EXPECT_EQ(r.console.shown, fixture::progress_lines(c.book)) << "no message, no line end";
    EXPECT_EQ(r.console.typeahead_discards, 1);
    EXPECT_EQ(r.disk.bytes_of("SQUASH"), fixture::small_corpus_squash_of_first(c.book));
    const std::string next = key_of(c.book + 1);
    EXPECT_EQ(r.disk.bytes_of(next), corpus.contains(next) ? corpus.at(next) : std::string())
        << "the next book's file was opened, and created if missing";
    if (c.book + 2 <= driver::BOOK_COUNT && !corpus.contains(key_of(c.book + 2))) {
      EXPECT_FALSE(r.disk.bytes_of(key_of(c.book + 2)).has_value())
          << "no book after the next one is touched";
    }
    EXPECT_EQ(r.disk.open_count(), 0U) << "every channel is closed";
    EXPECT_FALSE(r.breaks.pending());
  }
}

TEST(BreakTest, ABreakDuringTheLastBookHasNoEffect) {
  BreakRun r;
  r.break_at_close_of(driver::BOOK_COUNT, SIGINT);
  EXPECT_EQ(r.run(), EXIT_COMPLETE);
  EXPECT_EQ(r.console.shown, fixture::all_progress_lines());
  EXPECT_EQ(r.disk.bytes_of("SQUASH"), fixture::small_corpus_squash());
  EXPECT_EQ(r.console.typeahead_discards, 0);
}

TEST(BreakTest, ABreakBeforeTheRunStartsTouchesNoFile) {
  BreakRun r;
  r.disk.put_bytes("SQUASH", "as it was");
  r.breaks.set(SIGINT);
  EXPECT_EQ(r.run(), BREAK_EXIT_BASE + SIGINT);
  EXPECT_EQ(r.console.shown, "");
  EXPECT_EQ(r.files.calls(), 1U) << "the directory listed before the run, and nothing more";
  EXPECT_EQ(r.disk.bytes_of("SQUASH"), "as it was");
}

// A console that makes a break request as soon as it has shown a chosen text.
class BreakingConsole final : public output::Console {
 public:
  BreakingConsole(BreakRequest& request, std::string trigger)
      : request_(request), trigger_(std::move(trigger)) {}
  void put_text(std::string_view text) override {
    inner.put_text(text);
    if (inner.shown.ends_with(trigger_)) {
      request_.set(SIGINT);
    }
  }
  void end_line() override { inner.end_line(); }
  void fit(std::string_view text) override { inner.fit(text); }
  void end_failure_message() override { inner.end_failure_message(); }
  void discard_typeahead() override { inner.discard_typeahead(); }
  void show_held_text() override { inner.show_held_text(); }

  testkit::RecordingConsole inner;

 private:
  BreakRequest& request_;
  std::string trigger_;
};

TEST(BreakTest, ABreakBetweenPrefixAndKeyCutsTheProgressLineAfterThePrefix) {
  BreakRun r;
  BreakingConsole screen(r.breaks,
                         fixture::progress_lines(2) + std::string(output::PROGRESS_PREFIX));
  EXPECT_EQ(run_program(r.files, screen, r.breaks), BREAK_EXIT_BASE + SIGINT);
  EXPECT_EQ(screen.inner.shown, fixture::progress_lines(2) + std::string(output::PROGRESS_PREFIX));
  EXPECT_EQ(screen.inner.held_text_shown, 1) << "a console that holds the prefix back shows it";
  EXPECT_EQ(r.disk.bytes_of("SQUASH"), fixture::small_corpus_squash_of_first(2));
}

}  // namespace
}  // namespace squash::app
