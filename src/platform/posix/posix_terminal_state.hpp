#pragma once
// What the POSIX terminal knows of itself between calls, as named states, and the moves
// between them: taking it over, a stop, a continue, a resize, a reclaim before a draw, the
// cursor question, the hand-back at the end. Each move changes the state and says what
// the terminal must do; doing it (the modes, the bytes, the signals) is the terminal's.

#include <cstdint>

namespace squash::platform {

// Who holds the terminal, and whether what the console knew of the screen still holds.
enum class Hold : std::uint8_t {
  found,        // as found: not taken over, nothing stale (before the run, after its end)
  taken,        // the run's modes and hidden cursor are on it, the screen as drawn
  taken_again,  // taken over again after a stop: the screen is the shell's since
  handed_back,  // handed back at a stop, and not taken over since: the shell's
};

// What the run may ask of the terminal's cursor.
enum class CursorQuestion : std::uint8_t {
  asked,            // the terminal answered, or was never asked: it may be asked
  answer_may_come,  // it did not answer in time: never asked again, and its late
                    // answer is taken out of the typed keys before they go back
  unanswered,       // never asked again; any late answer taken out already
};

struct TerminalState {
  Hold hold = Hold::found;
  bool resized = false;  // resized since the console last learned the screen
  int stops = 0;         // how often it was handed back at a stop, so that a wait can
                         // tell that one came meanwhile
  CursorQuestion question = CursorQuestion::asked;

  bool operator==(const TerminalState&) const = default;
};

// The run's modes are on it.
bool is_taken(const TerminalState& state);

// The run's modes went on (at the run's start, or at a continue): nothing else changes.
void took_over(TerminalState& state);

// A stop came. True when the terminal is to be handed back (it was taken over): the modes
// found go back, the console's hand-back bytes follow. What was drawn goes out before
// this move, while the terminal is still taken over.
[[nodiscard]] bool stopped(TerminalState& state);

// A continue came. True when the terminal is to be taken over again, screen and all, if
// the process is the foreground job (asked of the host only then): it was handed back at
// a stop, and no break waits.
[[nodiscard]] bool continued(const TerminalState& state, bool break_pending);

// A resize came: told by the next reclaim.
void was_resized(TerminalState& state);

// What a reclaim before a draw tells the console.
struct ReclaimMove {
  bool tell = false;        // something changed: the console learns the screen again
  bool moved = false;       // with `tell`: handed back at a stop since the last draw
  bool ask_cursor = false;  // with `tell`: the terminal is asked where its cursor stands
  bool operator==(const ReclaimMove&) const = default;
};

// Whether a reclaim has anything to tell: the screen is stale, or it was resized. Only
// then is the host asked whether the process is the foreground job.
bool has_news(const TerminalState& state);

// A reclaim before a draw, with news, in the foreground: a stale screen or a resize is
// told once, and the cursor asked for while the terminal is taken over and no break
// waits.
[[nodiscard]] ReclaimMove reclaimed(TerminalState& state, bool break_pending);

// The cursor question was cut short by a stop during its wait: what the console knew no
// longer holds, and the next reclaim asks again.
void question_cut_short(TerminalState& state);

// The cursor question went unanswered in its time: never asked again.
void question_unanswered(TerminalState& state);

// Whether the cursor question may be asked now.
bool may_ask(const TerminalState& state);

// The run gives the terminal back at its end: `foreground` is whether the process is the
// foreground job, asked of the host only while the terminal is taken over. Gives whether
// its modes are to be put back (taken over, in the foreground), and first whether a late
// answer is to be taken out of the typed keys (one may have come). A terminal given back
// while stale stays so: handed back.
struct GiveBack {
  bool take_late_answer_out = false;
  bool put_modes_back = false;
  bool operator==(const GiveBack&) const = default;
};
[[nodiscard]] GiveBack gave_back(TerminalState& state, bool foreground);

}  // namespace squash::platform
