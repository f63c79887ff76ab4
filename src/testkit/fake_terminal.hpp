#pragma once
// A terminal for tests: keeps the drawing operations done on it, the hand-back it was
// given and the order of the calls that take it over and hand it back, and says whatever
// the test makes it say about its size, its cursor, the foreground and a stop. It can
// stall like a terminal whose output is stopped: a flush then waits until a break comes.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.hpp"
#include "testkit/cell_width_model.hpp"

namespace squash::testkit {

// One drawing operation, as a test writes it: "take over", "move 2;1", "text abc",
// "line down", "show cursor".
using Operations = std::vector<std::string>;

class FakeTerminal final : public platform::Terminal, public platform::JobControl {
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
  bool in_foreground() const override { return foreground; }
  std::optional<platform::TerminalCursor> ask_cursor() override {
    do_gathered();
    events.emplace_back("ask cursor");
    return cursor;
  }
  void restore_modes() override { events.emplace_back("restore modes"); }
  void take_over_screen() override { gathered.emplace_back("take over"); }
  void move_to(platform::TerminalCursor at) override {
    gathered.push_back("move " + std::to_string(at.row) + ";" + std::to_string(at.column));
  }
  void put_text(std::string_view glyphs) override {
    gathered.push_back("text " + std::string(glyphs));
  }
  int cells_of(char32_t character) const override { return model_cells_of(character); }
  void line_down() override { gathered.emplace_back("line down"); }
  void show_cursor() override { gathered.emplace_back("show cursor"); }
  platform::Sent flush(platform::Wait wait) override {
    Operations flushed;
    flushed.swap(gathered);
    if (flushed.empty()) {
      return platform::Sent::whole;
    }
    ++flushes;
    if (!foreground) {
      return platform::Sent::dropped;
    }
    if (stalled) {
      if (wait == platform::Wait::never) {
        return platform::Sent::dropped;
      }
      // A stalled terminal takes nothing: the flush waits, and only a break ends the wait.
      if (while_waiting) {
        while_waiting();
      }
      if (break_pending == nullptr || !break_pending()) {
        throw std::logic_error("a flush to a stalled terminal would wait for ever");
      }
      events.emplace_back("gave up");
      return platform::Sent::gave_up;
    }
    drawn.insert(drawn.end(), flushed.begin(), flushed.end());
    return platform::Sent::whole;
  }
  void set_hand_back(const platform::HandBack& given) override { hand_back = given; }
  void discard_input() override { ++discards; }
  // A reclaim that tells of a move stands for a stop or a resize, which do what was
  // gathered first.
  platform::Reclaim reclaim() override {
    platform::Reclaim given = next_reclaim.value_or(platform::Reclaim{});
    next_reclaim.reset();
    if (given.moved) {
      do_gathered();
    }
    return given;
  }

  // The operations gathered, done at once as far as the terminal takes them.
  void do_gathered() {
    if (foreground && !stalled) {
      drawn.insert(drawn.end(), gathered.begin(), gathered.end());
    }
    gathered.clear();
  }

  // The texts drawn, one after the other.
  std::string texts() const {
    std::string all;
    for (const std::string& operation : drawn) {
      if (operation.starts_with("text ")) {
        all += operation.substr(5);
      }
    }
    return all;
  }

  platform::TerminalSize reported_size{};
  std::optional<platform::TerminalCursor> cursor;  // what ask_cursor answers
  bool foreground = true;
  bool stalled = false;                 // takes nothing, as with its output stopped
  std::function<void()> while_waiting;  // what happens while a flush waits on a stall
  // What the next reclaim() gives, once; after it, nothing moved.
  std::optional<platform::Reclaim> next_reclaim;
  Operations gathered;  // the operations since the last flush
  Operations drawn;     // the operations the terminal has done
  std::optional<platform::HandBack> hand_back;
  int discards = 0;
  int flushes = 0;                  // the flushes that had operations to do, done or dropped
  std::vector<std::string> events;  // the calls that take over, hand back and watch
  bool (*break_pending)() = nullptr;
};

}  // namespace squash::testkit
