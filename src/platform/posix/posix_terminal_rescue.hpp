#pragma once
// What puts the terminal back when the process dies of a signal in the middle of a run:
// the modes found when it was taken over, and the bytes that show the cursor below the
// console's last line. Prepared by the main flow, used from a signal handler, so that a
// process ended by Ctrl+\, a fault or a break in a write that waits never leaves echo
// off or the cursor hidden.

#include <termios.h>

#include <string_view>

namespace squash::platform {

// The terminal `fd` was taken over, with `found` its modes before.
void rescue_taken_over(int fd, const termios& found);

// The bytes (at most a few dozen) that hand the terminal back from where the console now
// stands; until the next call.
void rescue_hand_back_bytes(std::string_view bytes);

// The terminal was handed back: nothing to put back any more.
void rescue_handed_back();

// What becomes of the keys typed at the terminal when it is put back.
enum class Typeahead { keep, discard };

// Puts the terminal's modes found back and sends what it takes at once of the hand-back
// bytes, when it is taken over and the process is its foreground job; nothing otherwise.
// With Typeahead::discard the keys typed meanwhile are thrown away first.
// Async-signal-safe.
void rescue_terminal(Typeahead typed = Typeahead::keep);

}  // namespace squash::platform
