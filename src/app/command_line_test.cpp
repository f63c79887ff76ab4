// The command line of the built program, form by form, in a directory of its own: what
// it prints where, its status, and which files it touches.

#include "app/command_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "testkit/child_process.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// What a complete run over the small corpus leaves in the directory `at` (a path from
// the test's directory, "" for that directory itself).
std::map<std::string, std::string> after_run_in(std::map<std::string, std::string> files,
                                                const std::string& at) {
  // "books" gives "books/SQUASH" and "" gives "SQUASH"; without the empty case the key would be
  // "/SQUASH" and match no path of the snapshot.
  const auto in = [&at](std::string_view name) {
    return at.empty() ? std::string(name) : at + "/" + std::string(name);
  };
  for (const driver::BookEntry& row : driver::book_catalogue) {
    // try_emplace leaves a book that is already there with its text, so just the missing ones are
    // added, as empty files.
    files.try_emplace(in(row.file_key), "");
  }
  // Assigned, not emplaced: a SQUASH from before the run is expected to be replaced.
  files[in("SQUASH")] = fixture::small_corpus_squash();
  return files;
}

// One command line with everything it may print and change. Both outputs are compared whole, so a
// form that writes a stray line fails, and so does one that writes to the wrong stream.
struct Form {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;      // standard output, whole
  std::string err;      // standard error, whole
  std::string runs_in;  // the directory the run converts, "." for the current one;
                        // empty when nothing may be touched
};

// The catalogue as --list shows it, from the table of the 66 books: "GENES  GENESIS".
std::string catalogue_list() {
  std::string list;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    // The width is a number of its own, not LONGEST_KEY and LIST_GAP, so that the list is checked
    // against a separate count: 5 for the longest key and 2 blanks. A key of more than 7 letters
    // would wrap the unsigned difference and make the string throw.
    list += std::string(row.file_key) + std::string(7 - row.file_key.size(), ' ') +
            std::string(row.heading) + "\n";
  }
  return list;
}

std::string usage_error(const std::string& problem) {
  // Takes TRY_HELP itself and not try_help(), which fits the POSIX hosts whose headers this test
  // needs.
  return "squash: " + problem + "\n" + TRY_HELP;
}

// --from=list (in any case) shows the names --from takes, a line each, sorted: the sets
// of the DOS books and the others Linux took, none that is no single-byte set.
TEST(CommandLineTest, FromListShowsEveryNameItTakes) {
  const ScopedTempDir dir;
  const ChildResult listed = run_child({SQUASH_BINARY, "--from=List"}, dir.path());
  EXPECT_EQ(listed.exit_status, EXIT_COMPLETE) << listed.err;
  EXPECT_EQ(listed.err, "");
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    names.push_back(line);
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Names of DOS, Windows and ISO sets, with aliases among them: IBM437 is CP437 and LATIN1 is
  // ISO-8859-1, so the list must show second names as well.
  for (const char* taken : {"CP437", "CP850", "CP852", "CP866", "CP1252", "KOI8-R", "IBM437",
                            "ISO-8859-15", "LATIN1"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), taken), names.end()) << taken;
  }
  // The first three need more than one byte for some characters; EBCDIC-US is a single-byte set,
  // but its low half is not ASCII; LIST is the word that asks for this list and no set.
  for (const char* refused : {"UTF-8", "UTF-16", "SHIFT_JIS", "EBCDIC-US", "LIST"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), refused), names.end()) << refused;
  }
  // An assertion that ends the test, since names.back() below is undefined on an empty vector.
  ASSERT_FALSE(names.empty());
  // The list was shown in an empty directory; the conversion needs books to read.
  fixture::write_small_corpus(dir.path());
  // -q and -o - keep the run from showing progress or writing SQUASH, so its status tells whether
  // the name was taken. A name that is listed but refused would fail here.
  const ChildResult converted =
      run_child({SQUASH_BINARY, "-q", "-o", "-", "--from=" + names.back(), "."}, dir.path());
  EXPECT_EQ(converted.exit_status, EXIT_COMPLETE) << "the last name is one --from takes";
}

TEST(CommandLineTest, EveryFormDoesWhatItSaysAndNothingElse) {
  // Expected on standard error for each run without -q. The same lines serve "." and books, as
  // both hold the same corpus.
  const std::string progress = fixture::all_progress_lines();
  // Help is compared with usage_text() itself, which checks where it goes and not its wording; the
  // version and the problems are written out, so a new version number must be changed here too. An
  // empty last field says that nothing may change on disk, and stands at each usage error, also
  // those found on entering the directory and not in parsing. Names with control bytes are
  // expected in the shell's spelling, ESC as $'\033', so that they reach a terminal as plain text.
  const Form forms[] = {
      {"no arguments: the current directory", {}, EXIT_COMPLETE, "", progress, "."},
      {"a directory", {"books"}, EXIT_COMPLETE, "", progress, "books"},
      {"a directory after --", {"--", "books"}, EXIT_COMPLETE, "", progress, "books"},
      {"--help", {"--help"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"-h", {"-h"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"--help after a directory", {"books", "--help"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"--version", {"--version"}, EXIT_COMPLETE, "squash 0.1.0\n", "", ""},
      {"--version shortened", {"--vers"}, EXIT_COMPLETE, "squash 0.1.0\n", "", ""},
      {"--list", {"--list"}, EXIT_COMPLETE, catalogue_list(), "", ""},
      {"-q: no progress line", {"-q", "books"}, EXIT_COMPLETE, "", "", "books"},
      {"--quiet, and --eol=crlf as by default",
       {"--quiet", "--eol=crlf", "books"},
       EXIT_COMPLETE,
       "",
       "",
       "books"},
      {"--eol with another value",
       {"--eol=cr", "books"},
       EXIT_USAGE,
       "",
       usage_error("invalid argument 'cr' for '--eol' (lf or crlf)"),
       ""},
      {"--list takes no operand",
       {"--list", "a", "b"},
       EXIT_USAGE,
       "",
       usage_error("extra operand 'a'"),
       ""},
      {"--list with one operand",
       {"--list", "a"},
       EXIT_USAGE,
       "",
       usage_error("extra operand 'a'"),
       ""},
      {"--eol with its value missing",
       {"--eol"},
       EXIT_USAGE,
       "",
       usage_error("option '--eol' requires an argument"),
       ""},
      {"-o with its file missing",
       {"-o"},
       EXIT_USAGE,
       "",
       usage_error("option requires an argument -- 'o'"),
       ""},
      {"an unknown letter in a group after a long option is named by its own word",
       {"--quiet", "-xq"},
       EXIT_USAGE,
       "",
       usage_error("invalid option -- 'x'"),
       ""},
      {"an unknown long option",
       {"--bogus"},
       EXIT_USAGE,
       "",
       usage_error("unrecognized option '--bogus'"),
       ""},
      {"an argument to an option that takes none",
       {"--list=x"},
       EXIT_USAGE,
       "",
       usage_error("option '--list' doesn't allow an argument"),
       ""},
      {"an argument to a shortened option that takes none",
       {"--vers=1"},
       EXIT_USAGE,
       "",
       usage_error("option '--version' doesn't allow an argument"),
       ""},
      {"an unknown short option", {"-x"}, EXIT_USAGE, "", usage_error("invalid option -- 'x'"), ""},
      {"two operands",
       {"books", "other"},
       EXIT_USAGE,
       "",
       usage_error("extra operand 'other'"),
       ""},
      {"a directory that does not exist",
       {"missing"},
       EXIT_USAGE,
       "",
       usage_error("cannot enter 'missing': No such file or directory"),
       ""},
      {"a file for a directory",
       {"books/GENES"},
       EXIT_USAGE,
       "",
       usage_error("cannot enter 'books/GENES': Not a directory"),
       ""},
      {"--from=list takes no operand",
       {"--from=list", "books"},
       EXIT_USAGE,
       "",
       usage_error("extra operand 'books'"),
       ""},
      {"an option after -- is an operand",
       {"--", "-h"},
       EXIT_USAGE,
       "",
       usage_error("cannot enter '-h': No such file or directory"),
       ""},
      {"an empty operand is no directory",
       {""},
       EXIT_USAGE,
       "",
       usage_error("cannot enter '': No such file or directory"),
       ""},
      {"an empty output name",
       {"-o", "", "books"},
       EXIT_USAGE,
       "",
       usage_error("the output file name is empty"),
       ""},
      {"an operand with control bytes is shown escaped",
       {"/no\x1b[?25l\x1b[?1049h"},
       EXIT_USAGE,
       "",
       usage_error("cannot enter '/no'$'\\033''[?25l'$'\\033''[?1049h': No such file or directory"),
       ""},
      {"an option with a control byte",
       {"--bo\agus"},
       EXIT_USAGE,
       "",
       usage_error("unrecognized option '--bo'$'\\a''gus'"),
       ""},
      {"a second operand with a quote and a new line",
       {"books", "it's\n"},
       EXIT_USAGE,
       "",
       usage_error("extra operand 'it'\\''s'$'\\n'"),
       ""},
  };
  for (const Form& form : forms) {
    // The forms share the checks below, so a failure needs the form's name to be traced.
    SCOPED_TRACE(form.name);
    // A new directory for each form: a run leaves SQUASH and the missing books behind, which would
    // spoil the next form's snapshot.
    const ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    fs::create_directory(dir.path() / "books");
    // The same corpus in both places, so that a run in the wrong one succeeds but shows: SQUASH
    // would appear at the top and not under books/.
    fixture::write_small_corpus(dir.path() / "books");
    // Taken once both corpora are in place and before the program starts, so any difference later
    // is the program's doing.
    const std::map<std::string, std::string> before = snapshot_of(dir.path());

    // The forms list just what follows the program's name, which has to come first in argv.
    std::vector<std::string> argv{SQUASH_BINARY};
    argv.insert(argv.end(), form.args.begin(), form.args.end());
    const ChildResult result = run_child(argv, dir.path());
    EXPECT_EQ(result.exit_status, form.status);
    EXPECT_EQ(result.out, form.out);
    EXPECT_EQ(result.err, form.err);
    // "." becomes "", because the snapshot's names have no "./" in front. A form that touches
    // nothing gives "" as well, but the next line then compares with `before` and leaves `at`
    // unused.
    const std::string at = form.runs_in == "." ? "" : form.runs_in;
    EXPECT_EQ(snapshot_of(dir.path()), form.runs_in.empty() ? before : after_run_in(before, at));
  }
}

// The help and the version that cannot be written whole, on a full device or a closed
// standard output, are an error of their own: a message, and status 1.
TEST(CommandLineTest, AHelpOrVersionThatCannotBeWrittenIsAnError) {
  // `standard_output` puts the child's descriptor 1 into the state to be tested before the program
  // runs, as the shell does for the redirection in `name`.
  struct Case {
    std::string name;
    std::string option;
    std::function<void()> standard_output;
    std::string err;
  };
  const auto to_full_device = [] {
    // /dev/full is a Linux device that fails every write with ENOSPC. dup2 puts it in the place of
    // standard output, after which the first descriptor is not needed.
    const int full = ::open("/dev/full", O_WRONLY);
    ::dup2(full, STDOUT_FILENO);
    ::close(full);
  };
  // The endings are the system's texts for ENOSPC and, on a closed descriptor, EBADF. No line
  // about --help follows, as the command line itself was right.
  const Case cases[] = {
      {"--help >/dev/full", "--help", to_full_device,
       "squash: write error: No space left on device\n"},
      {"--version >/dev/full", "--version", to_full_device,
       "squash: write error: No space left on device\n"},
      {"--version >&-", "--version", [] { ::close(STDOUT_FILENO); },
       "squash: write error: Bad file descriptor\n"},
      {"--help >&-", "--help", [] { ::close(STDOUT_FILENO); },
       "squash: write error: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedTempDir dir;
    const ChildResult result = run_child({SQUASH_BINARY, c.option}, dir.path(), c.standard_output);
    // Status 1 keeps this apart from a wrong command line, which gives 2, and from a complete run.
    EXPECT_EQ(result.exit_status, EXIT_WRITE_ERROR);
    EXPECT_EQ(result.err, c.err);
    // The directory began empty, so a run started by mistake would show by the books it creates.
    EXPECT_TRUE(snapshot_of(dir.path()).empty()) << "nothing touched";
  }
}

}  // namespace
}  // namespace squash::app
