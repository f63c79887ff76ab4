// The plain console on standard error, made a socket of packets for the test, so that
// each write the console makes is read back as one packet.

#include "output/stream_console.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/break_request.hpp"
#include "testkit/progress_model.hpp"

namespace squash::output {
namespace {

class StreamConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    reader_ = ends[0];
    saved_ = ::dup(STDERR_FILENO);
    ASSERT_GE(saved_, 0);
    ASSERT_EQ(::dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
    ::close(ends[1]);
  }
  void TearDown() override {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(reader_);
  }
  // Every write made so far, one packet each.
  std::vector<std::string> writes() {
    std::vector<std::string> packets;
    char packet[4096];
    for (;;) {
      const ssize_t got = ::recv(reader_, packet, sizeof packet, MSG_DONTWAIT);
      if (got < 0) {
        return packets;
      }
      packets.emplace_back(packet, static_cast<std::size_t>(got));
    }
  }

  core::BreakRequest breaks;
  StreamConsole console{breaks};
  int reader_ = -1;
  int saved_ = -1;
};

using Writes = std::vector<std::string>;

TEST_F(StreamConsoleTest, EachLineGoesOutWholeInOneWrite) {
  write_progress_line(console, breaks, "GENES");
  write_progress_line(console, breaks, "EXODU");
  EXPECT_EQ(writes(), (Writes{testkit::progress_line("GENES") + "\n",
                              testkit::progress_line("EXODU") + "\n"}));
  console.end_line();
  console.put_text("squash: GENES: Permission denied");
  console.end_line();
  console.put_text("Error 75 at pgm-ctr: 257");
  console.end_failure_message();
  EXPECT_EQ(writes(),
            (Writes{"\n", "squash: GENES: Permission denied\n", "Error 75 at pgm-ctr: 257\n"}));
}

// A break between the texts of a line ends the run at the text's break point; what the
// line showed before it goes out as the run ends, as it would have gone out at once.
TEST_F(StreamConsoleTest, WhatALineHeldAtABreakGoesOutAtTheRunsEnd) {
  console_write_text(console, breaks, PROGRESS_PREFIX);
  breaks.set(SIGINT);
  EXPECT_THROW(console_write_text(console, breaks, "GENES"), core::RunBreak);
  EXPECT_EQ(writes(), Writes{});
  console.show_held_text();
  EXPECT_EQ(writes(), Writes{std::string(PROGRESS_PREFIX)});
  console.show_held_text();
  EXPECT_EQ(writes(), Writes{}) << "held once, shown once";
}

// A text longer than a line's room goes out as it is, after what the line held.
TEST_F(StreamConsoleTest, ATextLongerThanALinesRoomGoesOutAfterWhatWasHeld) {
  const std::string long_name(3000, 'n');
  console.put_text("squash: ");
  console.put_text(long_name);
  console.end_line();
  EXPECT_EQ(writes(), (Writes{"squash: ", long_name, "\n"}));
}

}  // namespace
}  // namespace squash::output
