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
  bool operator==(const TerminalCursor&) const = default;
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

// How a flush ended.
enum class Sent {
  whole,    // every operation was done (a terminal that has gone away takes them unseen)
  dropped,  // not all were: the process is not the foreground job, or the terminal was
            // handed back at a stop while the flush waited
  gave_up,  // a break came while the flush waited for room; the rest was dropped
};

// Where the cursor goes when the terminal is handed back: to `at` (where it stands, when
// none), then a row down when `row_down` (scrolling on the bottom row), then shown.
struct HandBack {
  std::optional<TerminalCursor> at;
  bool row_down = false;
  bool operator==(const HandBack&) const = default;
};

// Whether a flush waits for the terminal to take what it is sent.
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

  // Takes the terminal over with the modes of the run: typed keys are not echoed and stay
  // queued for whatever reads the terminal next, and the interrupt key does not throw
  // away output already sent. restore_modes, a stop, or the end of the object put the
  // modes found back.
  virtual void set_run_modes() = 0;

  // Does the drawing operations gathered, then asks the terminal where its cursor stands
  // and waits up to CURSOR_ANSWER_TIMEOUT for the answer. Nothing when none came; a
  // terminal that did not answer once is not asked again. Keys typed meanwhile stay
  // queued where the host allows it.
  virtual std::optional<TerminalCursor> ask_cursor() = 0;

  // Puts back the modes found when the terminal was taken over, if it still is (after a
  // stop it was handed back already, and the shell owns it). An answer to the cursor
  // question that came after the wait is taken out of the typed keys first, so that it
  // never reaches the shell; the other keys stay queued.
  virtual void restore_modes() = 0;

  // The drawing operations. Each is gathered, in order, and done on the terminal at the
  // next flush, or before the terminal is handed back at a stop or asked where its cursor
  // stands (then without waiting: what it does not take at once is dropped); none waits
  // or fails.
  //
  // Takes the screen over for drawing: the cursor hidden, the normal colours.
  virtual void take_over_screen() = 0;
  // Moves the cursor to the cell `at`, which lies on the screen.
  virtual void move_to(TerminalCursor at) = 0;
  // Puts `glyphs` (characters in UTF-8, each one that cells_of gives cells, with the marks
  // that stand over it; no more than the row holds from the cursor on) in the cells from
  // the cursor on, and leaves the cursor behind them. A character the terminal's
  // character set lacks is shown as one '?'.
  virtual void put_text(std::string_view glyphs) = 0;

  // The cells the terminal gives `character`, by the host's rule for the user's
  // terminal: 1; 2 for a wide one (most of Chinese, Japanese and Korean); 0 for a mark
  // that stands over the character before it; -1 for a control character, or one that
  // the terminal's character set lacks or the host cannot tell.
  virtual int cells_of(char32_t character) const = 0;
  // Moves the cursor a row down; on the bottom row every row moves up by one and the
  // bottom row is blank.
  virtual void line_down() = 0;
  // Shows the cursor where it stands.
  virtual void show_cursor() = 0;

  // Does the operations gathered, while this process is the terminal's foreground job,
  // never stopping the process for output; in the background they are dropped. With
  // Wait::for_room it waits while the terminal takes nothing (its output stopped by
  // Ctrl+S, a stalled link); a break gives the wait up at once. Signals that stop or end
  // the process act during the wait as elsewhere.
  [[nodiscard]] virtual Sent flush(Wait wait) = 0;

  // Throws away the keys typed but not yet read, while in the foreground. Never fails.
  virtual void discard_input() = 0;

  // Before a draw: when the terminal was handed back at a stop, takes it over again (the
  // run's modes, and the screen as take_over_screen takes it) and asks where its cursor now
  // stands; after a resize, reads the new size and asks the same. Nothing while the
  // process is in the background.
  virtual Reclaim reclaim() = 0;
};

// What a terminal adds where its host stops, continues and ends a process by signals
// that the terminal's own keys send (POSIX job control): the run hands the terminal back
// at a stop and takes it over again at a continue. Offered by the Terminal object itself
// where the host has such signals; the Windows console has none (nothing stops a process
// midway there, and the end of the run hands the console back). job_control_of finds
// it.
class JobControl {
 public:
  JobControl() = default;
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // From now until unwatch_signals: a stop does the drawing operations gathered and hands
  // the terminal back as the end of a run does, and a continue in the foreground takes it
  // over again; a signal whose default ends the process hands it back first; a resize is
  // told by the next reclaim.
  // `break_pending` says whether a break waits to end the run (then a continue does not
  // take the terminal over, and a flush that waits for room gives up); it must be safe
  // to call in a signal handler.
  virtual void watch_signals(bool (*break_pending)()) = 0;

  // Puts back the handling of the signals found by watch_signals.
  virtual void unwatch_signals() = 0;

  // The hand-back: where the cursor is put, and shown, when the terminal is handed back
  // at a stop or as the process dies of a signal, until the next call. A stop leaves
  // the cursor where the shell puts it afterwards, until this is called again.
  virtual void set_hand_back(const HandBack& hand_back) = 0;

  // Whether the process is the terminal's foreground job now: what it draws is shown.
  // In the background it is dropped, so that nothing drawn there is shown later.
  virtual bool in_foreground() const = 0;

 protected:
  ~JobControl() = default;
};

// The job control `terminal` offers beside its drawing; nothing where its host has none.
inline JobControl* job_control_of(Terminal& terminal) {
  return dynamic_cast<JobControl*>(&terminal);
}

}  // namespace squash::platform
