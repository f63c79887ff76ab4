#pragma once
// The run frame: the conversion run between start-up and the one shutdown sequence.

#include "core/break_request.hpp"
#include "driver/book_names.hpp"
#include "output/console.hpp"
#include "output/squash_file.hpp"
#include "platform/file_system.hpp"
#include "platform/terminal.hpp"

namespace squash::app {

// Exit statuses: 0 after a complete run, the run error number after a run error, and
// BREAK_EXIT_BASE plus the signal's number after a break.
inline constexpr int EXIT_COMPLETE = 0;
inline constexpr int BREAK_EXIT_BASE = 128;

// How a run ended: its exit status, and the signal of the break that ended it, if one
// did (0 when none).
struct RunEnd {
  int status = EXIT_COMPLETE;
  int break_signal = 0;
};

// Runs the conversion over `files`, showing progress and failures on `console`, and
// ends it by the shutdown sequence whatever ended it.
// `names` tells where the books stand in the directory.
// `target` is where the conversion goes: SQUASH by default.
RunEnd run_frame(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks,
                 const driver::BookNames& names, const output::SquashTarget& target = {});

// run_frame, giving the exit status, with the books found in `files` first.
int run_program(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks);

// run_frame with the console on `terminal`: the break request cleared, the terminal's
// signals watched, the terminal taken over as found (the cursor hidden, keys not echoed, its
// cursor asked for), then the run, then the terminal handed back with the cursor shown
// below the console's last text and its modes as found, and its signals no longer
// watched. `break_pending` tells whether `breaks` holds a request, safely in a signal
// handler. A break while the terminal is taken over ends the run before it starts.
RunEnd run_on_terminal(platform::Terminal& terminal, platform::FileSystem& files,
                       core::BreakRequest& breaks, bool (*break_pending)(),
                       const driver::BookNames& names, const output::SquashTarget& target = {});

// The process entry: the command line, start-up on the host, the run, the shutdown;
// gives the exit status. A run ended by a break ends the process by the break's signal,
// once everything is closed and the terminal handed back.
int start_program(int argc, char** argv);

}  // namespace squash::app
