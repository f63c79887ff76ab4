#pragma once
// The run frame: the conversion run between start-up and the one shutdown sequence.

#include "core/break_request.hpp"
#include "output/console.hpp"
#include "platform/file_system.hpp"

namespace squash::app {

// Exit statuses: 0 after a complete run, the run error number after a run error, and
// BREAK_EXIT_BASE plus the signal's number after a break.
inline constexpr int EXIT_COMPLETE = 0;
inline constexpr int BREAK_EXIT_BASE = 128;

// Runs the conversion over `files`, showing progress and failures on `console`, and
// ends it by the shutdown sequence whatever ended it; gives the exit status.
int run_program(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks);

// The process entry: the command line, start-up on the host, the run, the shutdown;
// gives the exit status.
int start_program(int argc, char** argv);

}  // namespace squash::app
