#include "app/failure_message.hpp"

#include <gtest/gtest.h>

#include "testkit/recording_console.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

struct MessageCase {
  int number;
  Step step;
  const char* text;

  friend void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.text; }
};

class FailureMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessageTest, WritesEachNumberWithItsSignCharacter) {
  EXPECT_EQ(failure_message_text(static_cast<RunErrorNumber>(GetParam().number), GetParam().step),
            GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FailureMessageTest,
                         testing::Values(MessageCase{4, 215, "Error 4 at pgm-ctr: 215"},
                                         MessageCase{75, 257, "Error 75 at pgm-ctr: 257"},
                                         MessageCase{241, 494, "Error 241 at pgm-ctr: 494"},
                                         MessageCase{61, 0, "Error 61"},
                                         MessageCase{7, -12, "Error 7 at pgm-ctr:-12"}));

TEST(ShowFailureMessageTest, StartsANewLineFirstAndEndsTheMessage) {
  testkit::RecordingConsole console;
  console.put_text("Working on file GENES");
  console.end_line();
  show_failure_message(console, RunError{ACCESS_DENIED, STEP_OPEN_BOOK});
  EXPECT_EQ(console.shown, "Working on file GENES\n\nError 75 at pgm-ctr: 257|");
}

}  // namespace
}  // namespace squash::app
