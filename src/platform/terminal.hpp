#pragma once
// The terminal as the console uses it during a run.

#include <optional>
#include <string_view>

namespace squash::platform {

struct TerminalCursor {
  int row;     // from 1
  int column;  // from 1
};

// What a console about to draw learns from the terminal.
struct Reclaim {
  // The terminal was handed back (the process stopped) and has been taken over again
  // since the last draw: what the console knew of the screen no longer holds.
  bool moved = false;
  // With `moved`: where the terminal's cursor stands now, when it said.
  std::optional<TerminalCursor> cursor = std::nullopt;
};

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  virtual ~Terminal() = default;

  // Sends `bytes` to the terminal whole and at once, while this process is the terminal's
  // foreground job, and gives true; otherwise sends nothing, gives false, and never stops
  // the process for output. A terminal that has gone away takes nothing, and nothing is
  // reported.
  virtual bool send(std::string_view bytes) = 0;

  // Throws away the keys typed but not yet read. Never fails.
  virtual void discard_input() = 0;

  // Before a draw: when the terminal was handed back at a stop, takes it over again (the
  // run's modes, and the take-over bytes of set_hand_off) and asks where its cursor now
  // stands. Nothing while the process is in the background.
  virtual Reclaim reclaim() = 0;

  // The bytes that hand the terminal back where the console stands (`hand_back`) and
  // that take it over again (`take_over`). They are sent by the signals that stop or
  // end the process while the terminal is taken over, so they are kept, not sent, here.
  virtual void set_hand_off(std::string_view hand_back, std::string_view take_over) = 0;
};

}  // namespace squash::platform
