/*
 * Pins the exact wording of failure output: the number and step message through a table of cases,
 * the order of lines on a recording console, and the explanation for each kind of cause. Expected
 * texts are mostly written out in full, so a change of one blank or word fails here.
 */
#include "app/failure_message.hpp"

#include <gtest/gtest.h>

#include "core/quoted_name.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/recording_console.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

struct MessageCase {
  int number;
  Step step;
  const char* text;

  // GoogleTest finds this friend by argument lookup and prints the expected text for a case
  // instead of its raw bytes.
  friend void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.text; }
};

class FailureMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessageTest, WritesEachNumberWithItsSignCharacter) {
  EXPECT_EQ(failure_message_text(static_cast<RunErrorNumber>(GetParam().number), GetParam().step),
            GetParam().text);
}

// Step 0 drops the whole tail after the number, and -12 puts its minus sign where the blank would
// stand, directly after the colon.
INSTANTIATE_TEST_SUITE_P(Numbers, FailureMessageTest,
                         testing::Values(MessageCase{4, 215, "Error 4 at pgm-ctr: 215"},
                                         MessageCase{75, 257, "Error 75 at pgm-ctr: 257"},
                                         MessageCase{241, 494, "Error 241 at pgm-ctr: 494"},
                                         MessageCase{61, 0, "Error 61"},
                                         MessageCase{7, -12, "Error 7 at pgm-ctr:-12"}));

TEST(ShowFailureMessageTest, StartsANewLineThenExplainsThenEndsTheMessage) {
  testkit::RecordingConsole console;
  console.put_text(progress_line("GENES"));
  console.end_line();
  show_failure_message(console, RunError{ACCESS_DENIED, STEP_OPEN_BOOK, "Permission denied"},
                       "GENES");
  // The first line end is the test's own, the second comes from show_failure_message, hence the
  // empty line. The closing "|" belongs to the recording console, not to the message.
  EXPECT_EQ(console.shown, progress_line("GENES") +
                               "\n\nsquash: GENES: Permission denied\nError 75 at pgm-ctr: 257|");
}

// The explanation names the file (quoted where a shell would need it) and says why: the
// host's words or the step's sentence, a book's length against the limit, else what the
// run error means; with no file, only why.
TEST(ShowFailureMessageTest, TheExplanationNamesTheFileAndTheCause) {
  struct Case {
    RunError error;
    std::string file;
    std::string explanation;
  };
  // The book of 2621400 bytes is one over the limit and has a null reason, so the length is told.
  // The last case gives neither reason nor length and falls back to the words for its number; its
  // empty file name also drops the name part.
  const Case cases[] = {
      {{ACCESS_DENIED, STEP_OPEN_BOOK, "Permission denied"},
       "genes",
       "squash: genes: Permission denied"},
      {{RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT, nullptr, 2'621'400},
       "LEVIT",
       "squash: LEVIT: it is 2621400 bytes long; a book may be at most 2621399 bytes"},
      {{FILE_SHARED, STEP_OPEN_SQUASH,
        "another program holds its lock, such as another run writing it"},
       "SQUASH",
       "squash: SQUASH: another program holds its lock, such as another run writing it"},
      {{ACCESS_DENIED, STEP_OPEN_SQUASH, "Permission denied"},
       "my out",
       "squash: " + core::quoted_name("my out") + ": Permission denied"},
      {{OUT_OF_MEMORY, STEP_RUN_MEMORY}, "", "squash: no memory is left for the run"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(explanation_of(c.error, c.file), c.explanation);
  }
}

}  // namespace
}  // namespace squash::app
