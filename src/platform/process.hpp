#pragma once
// Process-wide settings of the host that the run depends on.

#include <optional>
#include <string>
#include <vector>

namespace squash::platform {

// Ignores the signals that would otherwise kill the process in the middle of a run for
// a failure it handles itself: a file-size limit then shows as a full disk (a short
// write), and a closed pipe on standard error as a console that takes nothing.
void ignore_write_failure_signals();

// Whether the program was started in a console made for it alone, as a double-click in
// Explorer starts it (a console whose only process it is, standard error on it): the
// window closes as the program ends. Never under cmd or PowerShell, nor on a host
// without such consoles (POSIX), nor under wine, whose consoles in a Unix terminal have
// one process too.
bool started_in_a_console_of_its_own();

// Waits until a key is pressed on the console; at once where there is none to read.
void wait_for_a_key();

// Makes `path` the current directory. Nothing when it is; else why not, in the host's
// words (such as "No such file or directory").
std::optional<std::string> enter_directory(const std::string& path);

// Sends the host's breaks to a handler for as long as the object lives, then puts back
// the handling found; one lives at a time. A break is the interrupt key, a request to
// terminate, or the terminal or console going away; the handler gets the number of the
// signal that stands for it (the break key is always SIGINT's number, 2). A break that
// was ignored at start stays ignored. The handler runs asynchronously (in a signal
// handler, or on a thread of the host's): it may only record the break, lock-free.
// `pending` gives the signal of a break recorded and not yet acted on, or 0; it must be
// lock-free too. A break while a write to standard error, or to standard output as the
// conversion's target, waits for room ends the process by its signal there, the
// terminal's modes put back first.
class BreakSignalHandler {
 public:
  BreakSignalHandler(void (*handler)(int signal), int (*pending)());
  BreakSignalHandler(const BreakSignalHandler&) = delete;
  BreakSignalHandler& operator=(const BreakSignalHandler&) = delete;
  ~BreakSignalHandler();
};

// Ends the process by `signal` with its default action, as if it had never been caught,
// so that the parent sees a death by that signal (a shell loop or make then stops too).
// Returns where the host has no death by a signal (Windows): the exit status then tells.
void end_by_signal(int signal);

// `path` as the host would open it now, made whole: a relative path joined to the
// current directory (on Windows also "D:name", from the current folder of drive D, and
// "\\name", from the root of the current drive), so that it names the same file after the
// process changes its directory. Nothing when the host cannot tell the current directory.
std::optional<std::string> whole_path(const std::string& path);

// The program's arguments, argv[0] included, as UTF-8: on POSIX `argv` as it is; on
// Windows the command line read as UTF-16, so that every name Windows can hold arrives
// whole, whatever the ANSI code page.
std::vector<std::string> program_arguments(int argc, char** argv);

// A path cut at its last separator: the folder it names a file in ("." when it names
// none) and the file's own name (empty when the path ends in a separator).
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts split_path(const std::string& path);

// What the host tells of an output the run is to write, before it is opened.
struct OutputLook {
  // It is a file the process was handed open, by the number it was handed under: "-"
  // (STANDARD_OUTPUT), or a name that leads to one (/dev/stdout, /dev/fd/3, bash's
  // >(...)), which is then written as that open file. Nothing for a name that leads to a
  // number not open as the look was made (none was handed over under it).
  std::optional<int> handed_over;
  // It is a pipe, a socket or a FIFO: another program reads what is written there as it
  // comes. False when it is anything else or cannot be told.
  bool stream = false;
  // It is a FIFO under its own name, opened as a FIFO (waiting for its reader).
  bool fifo = false;
};

// The look at `path` ("-" for standard output), following links only as an open would,
// in one walk; opens nothing, and never waits.
OutputLook look_at_output(const std::string& path);

// Whether the current directory has been removed (while the process stood in it): it
// can hold no file, and no file can be made in it.
bool current_directory_removed();

// The path of the current directory; nothing when the host cannot tell it.
std::optional<std::string> current_directory();

}  // namespace squash::platform
