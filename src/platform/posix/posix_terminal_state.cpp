/*
 * Makes the moves of a small state machine over a plain TerminalState; no system call is made
 * here, and the caller acts on what a move returns. `hold` packs two facts, taken over or not and
 * stale or not: is_taken and is_stale unpack them, hold_of packs them again, so a move can change
 * one and keep the other. A stop makes a taken-over screen stale, a take-over keeps it stale, and
 * reclaimed clears that.
 */
#include "platform/posix/posix_terminal_state.hpp"

namespace squash::platform {

bool is_taken(const TerminalState& state) {
  return state.hold == Hold::taken || state.hold == Hold::taken_again;
}

namespace {

bool is_stale(const TerminalState& state) {
  return state.hold == Hold::taken_again || state.hold == Hold::handed_back;
}

// The hold for `taken` and `stale`.
Hold hold_of(bool taken, bool stale) {
  if (taken) {
    return stale ? Hold::taken_again : Hold::taken;
  }
  return stale ? Hold::handed_back : Hold::found;
}

}  // namespace

void took_over(TerminalState& state) {
  state.hold = hold_of(true, is_stale(state));
}

bool stopped(TerminalState& state) {
  // Counted before the early return, so a stop shows in the count even when nothing is handed
  // back.
  ++state.stops;
  if (!is_taken(state)) {
    return false;
  }
  state.hold = Hold::handed_back;
  return true;
}

bool continued(const TerminalState& state, bool break_pending) {
  return state.hold == Hold::handed_back && !break_pending;
}

void was_resized(TerminalState& state) {
  state.resized = true;
}

bool has_news(const TerminalState& state) {
  return is_stale(state) || state.resized;
}

ReclaimMove reclaimed(TerminalState& state, bool break_pending) {
  if (!has_news(state)) {
    return {};
  }
  const bool taken = is_taken(state);
  const bool moved = is_stale(state);
  state.hold = hold_of(taken, false);
  state.resized = false;
  // Handed back and not taken over again (continued with a break waiting, or in the
  // background), or about to end: nothing is asked, and nothing known of the cursor.
  if (!taken || break_pending) {
    return ReclaimMove{true, moved, false};
  }
  // A resize alone gives `moved` as well: taken with `resized` set yields {true, true, true}, but
  // {true, false, false} while a break waits.
  return ReclaimMove{true, true, true};
}

void question_cut_short(TerminalState& state) {
  state.hold = hold_of(is_taken(state), true);
}

void question_unanswered(TerminalState& state) {
  // A repeated call changes nothing, and unanswered never goes back to answer_may_come.
  if (state.question == CursorQuestion::asked) {
    state.question = CursorQuestion::answer_may_come;
  }
}

bool may_ask(const TerminalState& state) {
  return state.question == CursorQuestion::asked && is_taken(state);
}

GiveBack gave_back(TerminalState& state, bool foreground) {
  const bool taken = is_taken(state);
  GiveBack back;
  if (state.question == CursorQuestion::answer_may_come && taken && foreground) {
    back.take_late_answer_out = true;
    state.question = CursorQuestion::unanswered;
  }
  back.put_modes_back = taken && foreground;
  state.hold = hold_of(false, is_stale(state));
  return back;
}

}  // namespace squash::platform
