#pragma once
// The terminal's modes for a run, and the typed keys that wait in it.

#include <termios.h>

#include <string>
#include <string_view>

namespace squash::platform {

// The run's modes: typed keys are not echoed (they stay queued for whatever reads the
// terminal next), and the interrupt key does not throw away output already sent.
termios run_modes_of(termios modes);

// The modes in which every typed byte can be read at once, as it comes, unechoed.
termios reading_modes_of(termios modes);

// Reads every typed byte the terminal at `fd` holds now, whatever its modes; they are as
// before when this returns.
std::string read_typed(int fd);

// Puts `keys` back in the terminal's input queue, as if typed; a host that forbids it
// loses them.
void put_back_typed(int fd, std::string_view keys);

// Whether the process is the foreground job of the terminal at `fd`. Async-signal-safe.
bool is_foreground(int fd);

// Writes what the terminal at `fd` takes at once: its descriptor never waits, so a
// terminal that takes nothing (output stopped, a stalled link) drops the rest.
// Async-signal-safe.
void write_at_once(int fd, std::string_view bytes);

}  // namespace squash::platform
