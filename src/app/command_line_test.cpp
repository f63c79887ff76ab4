// The command line of the built program, form by form, in a directory of its own: what
// it prints where, its status, and which files it touches.

#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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
  const auto in = [&at](std::string_view name) {
    return at.empty() ? std::string(name) : at + "/" + std::string(name);
  };
  for (const driver::BookEntry& row : driver::book_catalogue) {
    files.try_emplace(in(row.file_key), "");
  }
  files[in("SQUASH")] = fixture::small_corpus_squash();
  return files;
}

struct Form {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;      // standard output, whole
  std::string err;      // standard error, whole
  std::string runs_in;  // the directory the run converts, "." for the current one;
                        // empty when nothing may be touched
};

std::string usage_error(const std::string& problem) {
  return "squash: " + problem + "\n" + TRY_HELP;
}

TEST(CommandLineTest, EveryFormDoesWhatItSaysAndNothingElse) {
  const std::string progress = fixture::all_progress_lines();
  const Form forms[] = {
      {"no arguments: the current directory", {}, EXIT_COMPLETE, "", progress, "."},
      {"a directory", {"books"}, EXIT_COMPLETE, "", progress, "books"},
      {"a directory after --", {"--", "books"}, EXIT_COMPLETE, "", progress, "books"},
      {"--help", {"--help"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"-h", {"-h"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"--help after a directory", {"books", "--help"}, EXIT_COMPLETE, usage_text(), "", ""},
      {"--version", {"--version"}, EXIT_COMPLETE, "squash 0.1.0\n", "", ""},
      {"--version shortened", {"--vers"}, EXIT_COMPLETE, "squash 0.1.0\n", "", ""},
      {"an unknown long option",
       {"--bogus"},
       EXIT_USAGE,
       "",
       usage_error("unrecognized option '--bogus'"),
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
      {"an option after -- is an operand",
       {"--", "-h"},
       EXIT_USAGE,
       "",
       usage_error("cannot enter '-h': No such file or directory"),
       ""},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const ScopedTempDir dir;
    fixture::write_small_corpus(dir.path());
    fs::create_directory(dir.path() / "books");
    fixture::write_small_corpus(dir.path() / "books");
    const std::map<std::string, std::string> before = snapshot_of(dir.path());

    std::vector<std::string> argv{SQUASH_BINARY};
    argv.insert(argv.end(), form.args.begin(), form.args.end());
    const ChildResult result = run_child(argv, dir.path());
    EXPECT_EQ(result.exit_status, form.status);
    EXPECT_EQ(result.out, form.out);
    EXPECT_EQ(result.err, form.err);
    const std::string at = form.runs_in == "." ? "" : form.runs_in;
    EXPECT_EQ(snapshot_of(dir.path()), form.runs_in.empty() ? before : after_run_in(before, at));
  }
}

}  // namespace
}  // namespace squash::app
