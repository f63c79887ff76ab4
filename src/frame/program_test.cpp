// The built program, run as a user runs it, in a directory of its own.

#include "frame/program.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/catalogue.hpp"
#include "driver/small_corpus_fixture.hpp"
#include "frame/child_process_testing.hpp"
#include "platform/temp_dir_testing.hpp"

namespace squash::frame {
namespace {

namespace fixture = driver::fixture;
using platform::read_file;
using platform::write_file;

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, bytes] : fixture::small_corpus()) {
      write_file(dir.path() / name, bytes);
    }
  }
  ChildResult run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), SQUASH_BINARY);
    return run_child(args, dir.path());
  }
  std::string squash() const { return read_file(dir.path() / "SQUASH").value_or("<missing>"); }

  platform::ScopedTempDir dir;
};

TEST_F(ProgramTest, ACompleteRunWritesSquashAndNothingToStandardOutput) {
  write_file(dir.path() / "SQUASH", std::string(50'000, 'o'));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
  EXPECT_EQ(squash(), fixture::small_corpus_squash());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, fixture::all_progress_lines());
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    EXPECT_EQ(read_file(dir.path() / name), bytes) << name << " is unchanged";
  }
  for (const driver::BookEntry& row : driver::book_catalogue) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / row.file_key)) << row.file_key;
  }
}

TEST_F(ProgramTest, ArgumentsChangeNothing) {
  const ChildResult plain = run();
  const std::string first = squash();
  const ChildResult with_args = run({"--help", "-v", "OTHER"});
  EXPECT_EQ(with_args.exit_status, plain.exit_status);
  EXPECT_EQ(with_args.err, plain.err);
  EXPECT_EQ(squash(), first);
}

TEST_F(ProgramTest, AFailureEndsWithItsMessageAndItsNumberAsTheStatus) {
  write_file(dir.path() / "LEVIT", std::string(2'621'400, ' '));
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, RECORD_COUNT_TOO_LARGE);
  const std::string expected_err =
      "Working on file GENES\nWorking on file EXODU\nWorking on file LEVIT\n"
      "\nError 6 at pgm-ctr: 332\n";
  EXPECT_EQ(result.err, expected_err);
  EXPECT_EQ(result.out, "");
  const std::string all = fixture::small_corpus_squash();
  EXPECT_EQ(squash(), all.substr(0, all.find("LEVITICUS\r\n") + 11));
}

TEST_F(ProgramTest, ADirectoryNamedSquashIsRefusedAtItsOpen) {
  std::filesystem::create_directory(dir.path() / "SQUASH");
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, ACCESS_DENIED);
  EXPECT_EQ(result.err, "\nError 75 at pgm-ctr: 202\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "RUTH")) << "no book was touched";
}

}  // namespace
}  // namespace squash::frame
