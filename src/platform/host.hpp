#pragma once
// The host's services for start-up, the one way to get them whatever the host: the file
// system and the console's terminal. The process's own settings are in process.hpp and
// standard_streams.hpp.

#include <memory>

#include "platform/file_system.hpp"
#include "platform/terminal.hpp"

namespace squash::platform {

// The host's file calls, on names in the current directory.
std::unique_ptr<FileSystem> host_file_system();

// The terminal to draw the console on: the one standard error shows, when the process may
// draw on it (on a POSIX host: TERM names a terminal that can be drawn on, not unset,
// empty or "dumb", and the process is its foreground job). Nothing otherwise: the console
// is then plain lines on standard error.
std::unique_ptr<Terminal> open_console_terminal();

}  // namespace squash::platform
