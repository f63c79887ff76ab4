#pragma once
// A terminal for tests: keeps what was sent to it, the hand-off bytes it was given and
// the order of the calls that take it over and hand it back, and says whatever the test
// makes it say about its size, its cursor, the foreground and a stop. It can stall like a
// terminal whose output is stopped: a send then waits until a break comes.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.hpp"

namespace squash::testkit {

class FakeTerminal final : public platform::Terminal {
 public:
  platform::TerminalSize size() const override { return reported_size; }
  void watch_signals(bool (*pending)()) override {
    break_pending = pending;
    events.emplace_back("watch signals");
  }
  void unwatch_signals() override {
    break_pending = nullptr;
    events.emplace_back("unwatch signals");
  }
  void set_run_modes() override { events.emplace_back("run modes"); }
  std::optional<platform::TerminalCursor> ask_cursor() override {
    events.emplace_back("ask cursor");
    return cursor;
  }
  void restore_modes() override { events.emplace_back("restore modes"); }
  platform::Sent send(std::string_view bytes, platform::Wait wait) override {
    if (!foreground) {
      return platform::Sent::dropped;
    }
    if (stalled) {
      if (wait == platform::Wait::never) {
        return platform::Sent::dropped;
      }
      // A stalled terminal takes nothing: the send waits, and only a break ends the wait.
      if (while_waiting) {
        while_waiting();
      }
      if (break_pending == nullptr || !break_pending()) {
        throw std::logic_error("a send to a stalled terminal would wait for ever");
      }
      events.emplace_back("gave up");
      return platform::Sent::gave_up;
    }
    sent += bytes;
    return platform::Sent::whole;
  }
  void discard_input() override { ++discards; }
  platform::Reclaim reclaim() override {
    platform::Reclaim given = next_reclaim.value_or(platform::Reclaim{});
    next_reclaim.reset();
    return given;
  }
  void set_hand_off(std::string_view hand_back_bytes, std::string_view take_over_bytes,
                    std::string_view show_bytes) override {
    hand_back = hand_back_bytes;
    take_over = take_over_bytes;
    show = show_bytes;
  }

  platform::TerminalSize reported_size{};
  std::optional<platform::TerminalCursor> cursor;  // what ask_cursor answers
  bool foreground = true;
  bool stalled = false;                 // takes nothing, as with its output stopped
  std::function<void()> while_waiting;  // what happens while a send waits on a stall
  // What the next reclaim() gives, once; after it, nothing moved.
  std::optional<platform::Reclaim> next_reclaim;
  std::string sent;
  std::string hand_back;
  std::string take_over;
  std::string show;
  int discards = 0;
  std::vector<std::string> events;  // the calls that take over, hand back and watch
  bool (*break_pending)() = nullptr;
};

}  // namespace squash::testkit
