#pragma once
// The command line: `squash [-q] [--from=CHARSET] [--eol=lf|crlf] [-o FILE] [DIRECTORY]`, `--help`,
// `--list` and `--version`, by the GNU conventions.

#include <optional>
#include <string>
#include <string_view>

#include "output/squash_target.hpp"

namespace squash::app {

// The exit status of a command line that is wrong; no run error has this number.
inline constexpr int EXIT_USAGE = 2;

// The exit status when the help or the version could not be written whole (standard
// output full or closed); no run error has this number either.
inline constexpr int EXIT_WRITE_ERROR = 1;

struct CommandLine {
  enum class Action : unsigned char { run, help, version, list, list_charsets, usage_error };
  Action action = Action::run;
  // For run: where to run, as given (an empty name included, which is no directory);
  // nothing for the current directory.
  std::optional<std::string> directory;
  std::string problem;  // for usage_error: what is wrong, as one line, names quoted
  // For run: where the conversion goes instead of SQUASH, as given ("-" for standard
  // output); nothing for SQUASH.
  std::optional<std::string> output;
  // For run: no progress lines at all (-q); a failure still gets its message.
  bool quiet = false;
  // For run: what ends every line (--eol): the bytes of one of output::LINE_ENDS.
  std::string_view line_end = output::LINE_END;
  // For run: the books' character set (--from), as given; their text is then written in
  // UTF-8. Nothing for their bytes as they are.
  std::optional<std::string> from = std::nullopt;
};

// What `argv` (argc entries) asks for. Options may stand anywhere; `--` ends them. Long
// options may be shortened to any unique start. Reads no file and touches none.
CommandLine parse_command_line(int argc, char** argv);

// The text of --help: the synopsis, what the run does, the options, the exit statuses,
// where the manual is.
std::string usage_text();

// The text of --list: the 66 books in catalogue order, a line each, the file key (padded
// to the longest key and two blanks) and the heading: "GENES  GENESIS".
std::string list_text();

// What --from takes instead of a set's name to show every name it takes.
inline constexpr std::string_view CHARSET_LIST = "list";

// The text of --from=list: every name --from takes, in capitals, a line each, sorted.
std::string charset_list_text();

// The text of --version: the name and the version.
std::string version_text();

// What follows the problem of a usage error.
inline constexpr const char* TRY_HELP = "Try 'squash --help' for more information.\n";
// The same on Windows, where a console program's help is asked for by /?.
inline constexpr const char* TRY_HELP_WINDOWS = "Try 'squash /?' for more information.\n";

// The line after a usage problem, as the host's users ask for the help.
const char* try_help();

}  // namespace squash::app
