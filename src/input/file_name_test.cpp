/*
 * Checks the three things done to a file name: upper case, the cut to its limit, and the refusal
 * of names that cannot stand for one file.
 */
#include "input/file_name.hpp"

#include <gtest/gtest.h>

#include "frame/run_error_testing.hpp"

namespace squash::input {
namespace {

using frame::run_error_of;
using frame::RunError;

TEST(FileNameTest, LettersAreMadeUpperCaseAndNothingElseChanges) {
  EXPECT_EQ(prepare_file_name("1cori", frame::LOC_OPEN_BOOK), "1CORI");
  EXPECT_EQ(prepare_file_name("SQUASH", frame::LOC_OPEN_SQUASH), "SQUASH");
  // The byte 0xE9 lies outside a to z and must pass unchanged, whatever letter a code page makes
  // of it.
  EXPECT_EQ(prepare_file_name("a-z.\xE9", frame::LOC_OPEN_BOOK), "A-Z.\xE9");
}

TEST(FileNameTest, ALongNameIsCutTo255Bytes) {
  EXPECT_EQ(prepare_file_name(std::string(300, 'k'), frame::LOC_OPEN_BOOK), std::string(255, 'K'));
}

TEST(FileNameTest, EmptyAndWildcardNamesAreRunError64AtTheCallersStep) {
  // A wildcard is refused at the end, alone and in the middle of a name.
  for (const char* name : {"", "GEN*", "?", "A?B"}) {
    EXPECT_EQ(run_error_of([&] { prepare_file_name(name, frame::LOC_OPEN_SQUASH); }),
              (RunError{frame::BAD_FILE_NAME, frame::LOC_OPEN_SQUASH}))
        << '"' << name << '"';
  }
}

}  // namespace
}  // namespace squash::input
