/*
 * Turns the program's arguments into one CommandLine value and builds the texts of the help, the
 * lists and the version; nothing here prints them. parse_command_line copies the words, makes two
 * passes over them on Windows, then takes options one by one from an OptionScanner until it
 * reports the end. Help, version and errors return from inside that loop, so the first of them met
 * decides, while the other options are noted in locals. Operands are judged after the loop, and
 * the command for a run is put together last.
 */
#include "app/command_line.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_scanner.hpp"
#include "core/quoted_name.hpp"
#include "core/run_error.hpp"
#include "driver/book_names.hpp"
#include "driver/catalogue.hpp"
#include "platform/charset.hpp"
#include "platform/conventions.hpp"

namespace squash::app {
namespace {

// Whether `status` is the number of a run error (std::ranges::none_of is missing from
// some standard libraries this is built with, such as emscripten's).
constexpr bool is_run_error_number(int status) {
  // std::find is constexpr since C++20, so the static_asserts below can use this answer while
  // compiling.
  return std::find(std::begin(core::RUN_ERROR_NUMBERS), std::end(core::RUN_ERROR_NUMBERS),
                   status) != std::end(core::RUN_ERROR_NUMBERS);
}
// A script sees just the number a run ends with: if a usage error shared it with a run error the
// two could not be told apart, so a clash stops the build.
static_assert(!is_run_error_number(EXIT_USAGE), "the status of a usage error is no run error's");
static_assert(!is_run_error_number(EXIT_WRITE_ERROR),
              "the status of a text that could not be written is no run error's");

// The blanks between the longest key and its heading in the list.
constexpr std::size_t LIST_GAP = 2;

// Long options with no short form.
constexpr int VERSION_OPTION = 1000;
// These numbers go through the same switch as the letters of the short options, so they must
// differ from those and from each other; from 1000 up they lie above any letter's value.
constexpr int LIST_OPTION = 1001;
constexpr int EOL_OPTION = 1002;
constexpr int FROM_OPTION = 1003;

// The short options, a letter each, ':' after one that takes an argument.
constexpr std::string_view SHORT_OPTIONS = "ho:q";

// Name, whether it takes an argument, and the code the parser switches on. An option with a short
// form has its letter as code, so --output=x and -o x reach the same case. Whether it takes an
// argument is said twice, by true here and by ':' in SHORT_OPTIONS, and the two must agree.
constexpr KnownOption LONG_OPTIONS[] = {
    {"help", false, 'h'},         {"version", false, VERSION_OPTION},
    {"list", false, LIST_OPTION}, {"output", true, 'o'},
    {"quiet", false, 'q'},        {"eol", true, EOL_OPTION},
    {"from", true, FROM_OPTION},
};

// Puts the "squash: " in front, so callers give the bare problem, without a line end. The members
// not listed here (quiet, line_end, from) keep their defaults.
CommandLine usage_error(std::string problem) {
  return CommandLine{CommandLine::Action::usage_error, {}, "squash: " + std::move(problem), {}};
}

// Whether `a` and `b` are the same with a-z and A-Z taken as one.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  // Leaves bytes outside a-z as they are. std::toupper would depend on the locale, and is
  // undefined for a negative char.
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  // The sizes must be compared first: this form of std::equal reads as many characters of `b` as
  // `a` has, and would run past the end of a shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return upper(x) == upper(y); });
}

// The names --eol takes, in order, with `between` between two of them.
std::string line_end_names(std::string_view between) {
  // `names` is empty just before the first name, so the separator goes in front of each later one:
  // " or " gives "lf or crlf", "|" gives "lf|crlf".
  std::string names;
  for (const output::NamedLineEnd& end : output::LINE_ENDS) {
    names += (names.empty() ? "" : std::string(between)) + std::string(end.name);
  }
  return names;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  // Skips the program's name. With argc 0 the min gives an empty range, where argv + 1 would start
  // past its own end.
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  std::optional<std::string> output;
  bool list = false;
  bool quiet = false;
  // A view, set to nothing but texts of output's own. It must not be pointed at `words` or
  // `argument`, which are gone once this function returns.
  std::string_view line_end = output::LINE_END;
  std::optional<std::string> from;
  // No Windows name holds a double quote: one in an argument is what a backslash before a
  // closing quote left ("C:\My Books\" keeps the quote, and what follows joins it).
  if (platform::host_family() == platform::HostFamily::windows) {
    // Looks at every word, those after "--" too, and ahead of the search for /?, so a stray quote
    // is reported even when help is asked for as well. "C:\My Books\" -q arrives as the single
    // word C:\My Books" -q.
    for (const std::string& argument : words) {
      if (argument.find('"') != std::string::npos) {
        return usage_error(
            "the argument " + core::quoted_name(argument) +
            " holds a double quote, which no Windows name holds: a backslash before a closing "
            "quote keeps the quote; write \"C:\\My Books\" or \"C:\\My Books\\\\\"");
      }
    }
  }
  // "/?" (or "-?") asks a Windows console program for its help, wherever it stands
  // before "--".
  if (platform::host_family() == platform::HostFamily::windows) {
    // A pass of its own, since '?' is no letter of SHORT_OPTIONS and /? does not begin with a
    // dash. It runs before any option is scanned, so --bogus /? shows the help and not an error.
    for (const std::string& argument : words) {
      if (argument == "--") {
        break;
      }
      if (argument == "/?" || argument == "-?") {
        return CommandLine{CommandLine::Action::help, {}, {}, {}};
      }
    }
  }
  OptionScanner scanner(words, SHORT_OPTIONS, LONG_OPTIONS);
  for (;;) {
    const ScannedOption found = scanner.next();
    using Kind = ScannedOption::Kind;
    if (found.kind == Kind::end) {
      break;
    }
    if (found.kind == Kind::argument_refused) {
      // The option is named from the table by its code and not as typed: --vers=1 is reported as
      // '--version'. The result is used without a check for the end, so the scanner must give a
      // code that stands in LONG_OPTIONS.
      const auto* named =
          std::find_if(std::begin(LONG_OPTIONS), std::end(LONG_OPTIONS),
                       [&](const KnownOption& known) { return known.code == found.code; });
      return usage_error("option '--" + std::string(named->name) + "' doesn't allow an argument");
    }
    if (found.kind == Kind::missing_argument) {
      // A long option is shown by its word, a short one by its letter alone, as it may stand in a
      // group: -qo names 'o'.
      if (found.word.starts_with("--")) {
        return usage_error("option " + core::quoted_name(found.word) + " requires an argument");
      }
      return usage_error("option requires an argument -- " +
                         core::quoted_name(std::string(1, found.letter)));
    }
    if (found.kind == Kind::unknown) {
      // A letter means an unknown short option, '\0' an unknown long one. For -xq the message
      // names 'x', not the whole group.
      if (found.letter != '\0') {
        return usage_error("invalid option -- " + core::quoted_name(std::string(1, found.letter)));
      }
      return usage_error("unrecognized option " + core::quoted_name(found.word));
    }
    // Options without an argument get an empty text here and ignore it. An empty value that was
    // given, as in -o "", stays a value and is passed on.
    const std::string argument = found.argument.value_or("");
    switch (found.code) {
      case 'h':
        // Returns at once, so what follows is not looked at: --help --bogus shows the help,
        // --bogus --help is an error.
        return CommandLine{CommandLine::Action::help, {}, {}, {}};
      case VERSION_OPTION:
        return CommandLine{CommandLine::Action::version, {}, {}, {}};
      case LIST_OPTION:
        list = true;  // it takes no operand: the rest is looked at first
        break;
      case 'o':
        // A repeated option overwrites the earlier value, here and for --eol and --from, so the
        // last one counts.
        output = argument;
        break;
      case 'q':
        quiet = true;
        break;
      case EOL_OPTION: {
        // A value is taken in any case, as --from's names are.
        const auto named = std::find_if(output::LINE_ENDS.begin(), output::LINE_ENDS.end(),
                                        [&](const output::NamedLineEnd& end) {
                                          return same_ignoring_case(end.name, argument);
                                        });
        if (named == output::LINE_ENDS.end()) {
          return usage_error("invalid argument " + core::quoted_name(argument) + " for '--eol' (" +
                             line_end_names(" or ") + ")");
        }
        line_end = named->bytes;
        break;
      }
      case FROM_OPTION:
        // The name is not looked up here, so one that is no set still parses as a run.
        from = argument;
        break;
      default:
        break;
    }
  }
  const std::vector<std::string>& operands = scanner.operands();
  // --list and --from=list take no operand: the rest was looked at first.
  const bool lists = list || (from && same_ignoring_case(*from, CHARSET_LIST));
  // A list allows no operand and a run allows one; the first beyond that is named. --list a b
  // reports 'a', books other reports 'other'.
  if (operands.size() > (lists ? 0U : 1U)) {
    return usage_error("extra operand " + core::quoted_name(operands[lists ? 0 : 1]));
  }
  // Must come before the test of `lists`, which is true for --list as well.
  if (list) {
    return CommandLine{CommandLine::Action::list, {}, {}, {}};
  }
  if (lists) {
    return CommandLine{CommandLine::Action::list_charsets, {}, {}, {}};
  }
  CommandLine command{CommandLine::Action::run, std::nullopt, {}, {}};
  command.output = output;
  command.quiet = quiet;
  command.line_end = line_end;
  command.from = from;
  // Without an operand `directory` stays unset, which means the current one. An empty operand is
  // kept as an empty name and is not taken for that.
  if (operands.size() == 1) {
    command.directory = operands[0];
  }
  return command;
}

std::string usage_text() {
  const bool windows = platform::host_family() == platform::HostFamily::windows;
  // The values of --eol come from the table the parser searches. The option names and statuses
  // below are plain text, to be kept in step with LONG_OPTIONS and the EXIT_ constants by hand.
  std::string text =
      "Usage: squash [-q] [--from=CHARSET] [--eol=" + line_end_names("|") +
      "] [-o FILE] [DIRECTORY]\n"
      "Convert the 66 book record files of DIRECTORY (by default the current\n"
      "directory) into one plain text file, SQUASH, in the same directory: for each\n"
      "book a heading line, then a line for every record from record 2 on that is not\n"
      "all blanks, each line ended by CR LF. A missing book file is created empty. One\n";
  text += windows
              ? "progress line per book is shown on the console, or written to standard error.\n"
              : "progress line per book is shown on the terminal, or written to standard\n"
                "error.\n";
  text +=
      "\n"
      "Options:\n";
  // /? is shown on Windows alone, as the parser takes it there alone.
  text += windows ? "  /?, -h, --help     show this help and exit\n"
                  : "  -h, --help         show this help and exit\n";
  text +=
      "  -o, --output=FILE  write the conversion to FILE instead of DIRECTORY/SQUASH;\n"
      "                     a relative FILE is taken from where squash was started;\n"
      "                     - for standard output, written where it stands\n"
      "  -q, --quiet        show no progress lines; a failure still gets its message\n"
      "      --from=CHARSET\n"
      "                     the books' character set, their text then written in\n"
      "                     UTF-8: a single-byte set by a name glibc's iconv knows,\n"
      "                     such as CP437, CP850, CP852, CP866, CP1250, CP1251,\n"
      "                     CP1252, KOI8-R, ISO-8859-1, -2, -5, -7, -9 or -15\n"
      "                     (--from=list shows them all); a byte with no character\n"
      "                     in it is written as U+FFFD, and counted at the end\n"
      "      --eol=lf       end every line with LF alone (--eol=crlf, CR LF, is the\n"
      "                     default)\n"
      "      --list         show the 66 book files it reads, each with its heading,\n"
      "                     and exit; a book's name may be its key in any case, or as\n"
      "                     a CD-ROM names it (GENES.;1, genes.)\n"
      "      --version      show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0       the run was complete\n"
      "  1       this help or the version could not be written whole\n"
      "  2       the command line was wrong; nothing was touched\n"
      "  4-241   the run stopped with that run error, named with its step in the\n"
      "          message\n";
  // Both texts follow 128 plus the signal's number: 130 is 128 + 2 (SIGINT), 129 is 128 + 1
  // (SIGHUP), and Windows uses the same two for its console events.
  text += windows
              ? "  130     Ctrl+C or Ctrl+Break ended the run, at its next book\n"
                "  129     the console was closed, or the user logged off or the system shut\n"
                "          down: the run ended at its next book\n"
                "\n"
                "Every run error and what to do about it: README.txt beside squash.exe\n"
              : "  128+N   the run was ended by signal N: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP,\n"
                "          131 Ctrl+\\, 141 SIGPIPE (the reader of standard output has gone)\n"
                "\n"
                "Every run error and what to do about it: man squash\n";
  return text;
}

std::string list_text() {
  std::string text;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    std::string key(row.file_key);
    // Pads to one width, so that the headings line up. It would cut a key longer than that width,
    // so LONGEST_KEY must cover the whole catalogue.
    key.resize(driver::LONGEST_KEY + LIST_GAP, ' ');
    text += key;
    text += row.heading;
    text += '\n';
  }
  return text;
}

std::string charset_list_text() {
  std::string text;
  // Order and spelling are those charset_names_taken gives; nothing is sorted or put in capitals
  // here.
  for (const std::string_view name : platform::charset_names_taken()) {
    text += name;
    text += '\n';
  }
  return text;
}

std::string version_text() {
  return std::string("squash ") + SQUASH_VERSION + "\n";
}

const char* try_help() {
  return platform::host_family() == platform::HostFamily::windows ? TRY_HELP_WINDOWS : TRY_HELP;
}

}  // namespace squash::app
