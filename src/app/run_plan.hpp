#pragma once
// The run plan: everything the command line asks of a run, resolved once at the start,
// before anything is entered or opened, and owned whole. The layers below take its parts
// and never work them out again from the options.

#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "output/squash_target.hpp"

namespace squash::app {

// What the run shows while it goes: a progress line per book (on the terminal when there
// is one, else as plain lines on standard error); the progress lines as plain lines on
// standard error whatever it is, the terminal not taken over (the conversion goes to
// another program, which shares the terminal: a pipeline's reader); or nothing but a
// failure (-q), the terminal then not taken over either.
enum class ConsoleKind : unsigned char { progress, lines, quiet };

struct RunPlan {
  // Where to run, as given (an empty name included, which is no directory); nothing for
  // the current directory.
  std::optional<std::string> directory;
  // Where the conversion goes, its line end and the books' character set.
  output::SquashTarget squash;
  ConsoleKind console = ConsoleKind::progress;
};

// A plan, or the problem of a usage error that stops the run before it starts (names
// quoted, one line, no "squash: ").
struct PlannedRun {
  std::optional<RunPlan> plan;
  std::string problem;
};

// What the host told of the output before the run: standard output was closed as the
// program started; the output -o names (standard output for -) is a pipe, a socket or a
// FIFO, read by another program.
struct OutputFacts {
  bool closed = false;
  bool read_by_a_program = false;
  // The FILE -o names leads to a file the process was handed open, under this number
  // (/dev/stdout, /dev/fd/3): written as standard output is (-o -).
  std::optional<int> handed_over;
  // The FILE -o names is a FIFO: opened as one.
  bool fifo = false;
};

// The plan of `command` (whose action is run), by the facts of its output. Looks --from's
// set up, and makes a relative -o FILE whole from the current directory when DIRECTORY is
// to be entered; touches no file.
PlannedRun make_run_plan(const CommandLine& command, OutputFacts output);

}  // namespace squash::app
