#pragma once
// The terminal as the run uses it for its console: taken over at the start, drawn on,
// handed back at the end, and watched meanwhile for the signals that stop, end or resize.

#include <chrono>
#include <optional>
#include <string_view>

namespace squash::platform {

struct TerminalCursor {
  int row;     // from 1
  int column;  // from 1
};

struct TerminalSize {
  int rows = 0;     // 0 when the terminal does not say
  int columns = 0;  // 0 when the terminal does not say
};

// How long a terminal has to say where its cursor stands. One that answers at once costs
// nothing; one that never answers costs this once, at the start.
inline constexpr std::chrono::milliseconds CURSOR_ANSWER_TIMEOUT{1000};

// What a console about to draw learns from the terminal.
struct Reclaim {
  // The terminal was handed back (the process stopped) and has been taken over again, or
  // it was resized, since the last draw: what the console knew of the screen no longer
  // holds.
  bool moved = false;
  // With `moved`: where the terminal's cursor stands now, when it said.
  std::optional<TerminalCursor> cursor = std::nullopt;
  // With `moved`: the terminal's size now.
  TerminalSize size{};
};

// How a send ended.
enum class Sent {
  whole,    // every byte went out (a terminal that has gone away takes them unseen)
  dropped,  // not all went out: the process is not the foreground job, or the
            // terminal was handed back at a stop while the send waited
  gave_up,  // a break came while the send waited for room; the rest was dropped
};

// Whether a send waits for the terminal to take its bytes.
enum class Wait {
  for_room,  // as long as it takes, unless a break comes
  never,     // what the terminal does not take at once is dropped
};

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  virtual ~Terminal() = default;

  // The size the terminal reports; zeros where it reports none.
  virtual TerminalSize size() const = 0;

  // From now until unwatch_signals: a stop hands the terminal back as the end of a run
  // does and a continue in the foreground takes it over again; a signal whose default
  // ends the process hands it back first; a resize is told by the next reclaim.
  // `break_pending` says whether a break waits to end the run (then a continue does not
  // take the terminal over, and a send that waits for room gives up); it must be safe
  // to call in a signal handler.
  virtual void watch_signals(bool (*break_pending)()) = 0;

  // Puts back the handling of the signals found by watch_signals.
  virtual void unwatch_signals() = 0;

  // Takes the terminal over with the modes of the run: typed keys are not echoed and stay
  // queued for whatever reads the terminal next, and the interrupt key does not throw
  // away output already sent. restore_modes, a stop, or the end of the object put the
  // modes found back.
  virtual void set_run_modes() = 0;

  // Asks the terminal where its cursor stands and waits up to CURSOR_ANSWER_TIMEOUT for
  // the answer. Nothing when none came; a terminal that did not answer once is not asked
  // again. Keys typed meanwhile stay queued where the host allows it.
  virtual std::optional<TerminalCursor> ask_cursor() = 0;

  // Puts back the modes found when the terminal was taken over, if it still is (after a
  // stop it was handed back already, and the shell owns it). An answer to the cursor
  // question that came after the wait is taken out of the typed keys first, so that it
  // never reaches the shell; the other keys stay queued.
  virtual void restore_modes() = 0;

  // Sends `bytes` to the terminal while this process is its foreground job, never
  // stopping the process for output. With Wait::for_room it waits while the terminal
  // takes nothing (its output stopped by Ctrl+S, a stalled link); a break gives the wait
  // up at once. Signals that stop or end the process act during the wait as elsewhere.
  [[nodiscard]] virtual Sent send(std::string_view bytes, Wait wait) = 0;

  // Throws away the keys typed but not yet read, while in the foreground. Never fails.
  virtual void discard_input() = 0;

  // Before a draw: when the terminal was handed back at a stop, takes it over again (the
  // run's modes, and the take-over bytes of set_hand_off) and asks where its cursor now
  // stands; after a resize, reads the new size and asks the same. Nothing while the
  // process is in the background.
  virtual Reclaim reclaim() = 0;

  // The bytes that hand the terminal back where the console stands (`hand_back`), that
  // take it over again (`take_over`), and that show the cursor where it stands (`show`),
  // which hand it back from a stop until the console has drawn again: the cursor then
  // stands below whatever the shell printed meanwhile. They are sent by the signals that
  // stop or end the process while the terminal is taken over, so they are kept, not
  // sent, here.
  virtual void set_hand_off(std::string_view hand_back, std::string_view take_over,
                            std::string_view show) = 0;
};

}  // namespace squash::platform
