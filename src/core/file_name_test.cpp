/*
 * Checks the cut, the upper-casing and the refusals of a prepared name.
 */
#include "core/file_name.hpp"

#include <gtest/gtest.h>

#include "testkit/run_error_catcher.hpp"

namespace squash::core {
namespace {

using core::RunError;
using testkit::run_error_of;

TEST(FileNameTest, LettersAreMadeUpperCaseAndNothingElseChanges) {
  EXPECT_EQ(prepare_file_name("1cori", core::STEP_OPEN_BOOK), "1CORI");
  EXPECT_EQ(prepare_file_name("SQUASH", core::STEP_OPEN_SQUASH), "SQUASH");
  // 0xE9 is a lower-case letter in Latin-1, so upper-casing by locale could change it.
  EXPECT_EQ(prepare_file_name("a-z.\xE9", core::STEP_OPEN_BOOK), "A-Z.\xE9");
}

TEST(FileNameTest, ALongNameIsCutTo255Bytes) {
  EXPECT_EQ(prepare_file_name(std::string(300, 'k'), core::STEP_OPEN_BOOK), std::string(255, 'K'));
}

TEST(FileNameTest, EmptyAndWildcardNamesAreRunError64AtTheCallersStep) {
  // The wildcard stands last, alone and in the middle: its position must not matter.
  for (const char* name : {"", "GEN*", "?", "A?B"}) {
    // Comparing the whole error checks the step along with the number.
    EXPECT_EQ(run_error_of([&] { prepare_file_name(name, core::STEP_OPEN_SQUASH); }),
              (RunError{core::BAD_FILE_NAME, core::STEP_OPEN_SQUASH}))
        << '"' << name << '"';
  }
}

}  // namespace
}  // namespace squash::core
