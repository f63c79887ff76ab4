// The built program, run as a user runs it, in a directory of its own.

#include "frame/program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "driver/catalogue.hpp"
#include "driver/small_corpus_fixture.hpp"
#include "frame/child_process_testing.hpp"
#include "frame/squash_pieces_testing.hpp"
#include "platform/temp_dir_testing.hpp"
#include "sample_books.hpp"

namespace squash::frame {
namespace {

namespace fixture = driver::fixture;
using platform::read_file;
using platform::write_file;

// Each test gets a fresh temporary directory filled with the small corpus and runs the built
// binary there as a child process, so it judges only files, streams and exit status.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : fixture::small_corpus()) {
      write_file(dir.path() / name, bytes);
    }
  }
  ChildResult run(std::vector<std::string> args = {}) {
    // run_child executes args[0] as a path, without a PATH search, so the binary's own path must
    // come first.
    args.insert(args.begin(), SQUASH_BINARY);
    return run_child(args, dir.path());
  }
  std::string squash() const { return read_file(dir.path() / "SQUASH").value_or("<missing>"); }

  platform::ScopedTempDir dir;
};

TEST_F(ProgramTest, ACompleteRunWritesSquashAndNothingToStandardOutput) {
  // An earlier SQUASH must be replaced as a whole: any 'o' left behind would fail the comparison
  // below.
  write_file(dir.path() / "SQUASH", std::string(50'000, 'o'));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
  EXPECT_EQ(squash(), fixture::small_corpus_squash());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, fixture::all_progress_lines());
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    EXPECT_EQ(read_file(dir.path() / name), bytes) << name << " is unchanged";
  }
  // This goes by the catalogue, not the corpus, so a book the corpus lacks must also exist as a
  // file after the run.
  for (const driver::BookEntry& row : driver::book_catalogue) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / row.file_key)) << row.file_key;
  }
}

TEST_F(ProgramTest, ArgumentsChangeNothing) {
  const ChildResult plain = run();
  const std::string first = squash();
  // The second run starts from the files the first one left, SQUASH included, and must still give
  // the same result.
  const ChildResult with_args = run({"--help", "-v", "OTHER"});
  EXPECT_EQ(with_args.exit_status, plain.exit_status);
  EXPECT_EQ(with_args.err, plain.err);
  EXPECT_EQ(squash(), first);
}

TEST_F(ProgramTest, AFailureEndsWithItsMessageAndItsNumberAsTheStatus) {
  // 2'621'400 bytes are 32'767 and a half records; the tie rounds up to 32'768, one more than
  // MAX_RECORD_COUNT.
  write_file(dir.path() / "LEVIT", std::string(2'621'400, ' '));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, RECORD_COUNT_TOO_LARGE);
  const std::string expected_err =
      "Working on file GENES\nWorking on file EXODU\nWorking on file LEVIT\n"
      "\nError 6 at pgm-ctr: 332\n";
  EXPECT_EQ(result.err, expected_err);
  EXPECT_EQ(result.out, "");
  const std::string all = fixture::small_corpus_squash();
  // The heading is already written when the count is refused, so SQUASH ends just after it: 9
  // letters and the two bytes of CR LF make 11.
  EXPECT_EQ(squash(), all.substr(0, all.find("LEVITICUS\r\n") + 11));
}

TEST_F(ProgramTest, ADirectoryNamedSquashIsRefusedAtItsOpen) {
  std::filesystem::create_directory(dir.path() / "SQUASH");
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, ACCESS_DENIED);
  EXPECT_EQ(result.err, "\nError 75 at pgm-ctr: 202\n");
  // A run that got as far as RUTH would have created it, so its absence shows that the failure
  // came first.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "RUTH")) << "no book was touched";
}

TEST(ProgramSignalTest, ABreakSignalEndsTheRunAtABookBoundaryWithItsStatus) {
  constexpr std::int64_t kRecordsPerBook = 2000;  // long enough a run to be stopped inside
  std::map<std::string, std::string> corpus;
  int index = 0;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    corpus[std::string(row.file_key)] =
        tools::sample_book(++index, tools::SampleOptions{.records = kRecordsPerBook});
  }
  // An uninterrupted run of the same corpus in memory gives the text that each stopped run must be
  // a beginning of.
  const std::string clean = clean_run_of(corpus).squash;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    const platform::ScopedTempDir dir;
    for (const auto& [name, bytes] : corpus) {
      write_file(dir.path() / name, bytes);
    }
    const Child child = start_child({SQUASH_BINARY}, dir.path());
    bool sent = false;
    // Waiting for the EXODU line makes sure the signal meets the run in the middle of its work;
    // `sent` keeps later calls from signalling again.
    const ChildResult result = finish_child(child, [&](const std::string& err) {
      if (!sent && err.find("Working on file EXODU\n") != std::string::npos) {
        ::kill(child.pid, signal);
        ::kill(child.pid, signal);  // a second one changes nothing
        sent = true;
      }
    });
    ASSERT_TRUE(sent);
    EXPECT_EQ(result.exit_status, BREAK_EXIT_BASE + signal);
    // The run stops at the progress line of the book after the one the signal met.
    std::string lines;
    std::size_t shown = 0;
    // Whole progress lines are added until they are at least as long as what was captured, so a
    // line cut short or any other text makes the comparison fail.
    while (lines.size() < result.err.size() && shown < driver::book_catalogue.size()) {
      lines += "Working on file " + std::string(driver::book_catalogue[shown++].file_key) + "\n";
    }
    EXPECT_EQ(result.err, lines) << "whole progress lines only, no message";
    // GENES and EXODU must both have been shown before the signal went out.
    ASSERT_GE(shown, 2U);
    // A run that showed every book would not have been stopped, and `shown` would then index past
    // the catalogue's end below.
    ASSERT_LT(shown, driver::book_catalogue.size());
    const std::string next_heading(driver::book_catalogue[shown].heading);
    // Cutting the clean text at the heading of the first book not shown leaves exactly the books
    // before it.
    EXPECT_EQ(read_file(dir.path() / "SQUASH"), clean.substr(0, clean.find(next_heading + "\r\n")))
        << "every book shown is whole in SQUASH, and nothing of the next";
  }
}

}  // namespace
}  // namespace squash::frame
