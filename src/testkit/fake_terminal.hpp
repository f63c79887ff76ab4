#pragma once
// A terminal for tests: keeps what was sent to it and the hand-off bytes it was given,
// and says whatever the test makes it say about the foreground and a stop.

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.hpp"

namespace squash::testkit {

class FakeTerminal final : public platform::Terminal {
 public:
  bool send(std::string_view bytes) override {
    if (foreground) {
      sent += bytes;
    }
    return foreground;
  }
  void discard_input() override { ++discards; }
  platform::Reclaim reclaim() override {
    platform::Reclaim given = next_reclaim.value_or(platform::Reclaim{});
    next_reclaim.reset();
    return given;
  }
  void set_hand_off(std::string_view hand_back_bytes, std::string_view take_over_bytes) override {
    hand_back = hand_back_bytes;
    take_over = take_over_bytes;
  }

  bool foreground = true;
  // What the next reclaim() gives, once; after it, nothing moved.
  std::optional<platform::Reclaim> next_reclaim;
  std::string sent;
  std::string hand_back;
  std::string take_over;
  int discards = 0;
};

}  // namespace squash::testkit
