// The run plan made from a command line: where the output goes, its line end, the console,
// and the usage errors that stop a run before anything is touched.

#include "app/run_plan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace squash::app {
namespace {

using output::SquashAtPath;
using output::SquashDestination;
using output::SquashInDirectory;
using output::SquashToStandardOutput;

// An empty optional means the option was not given, which differs from an empty string:
// run_line({}) is a command with no -o, run_line("") one whose -o names an empty file. The action
// and the other options keep their defaults.
CommandLine run_line(std::optional<std::string> output, std::optional<std::string> directory = {}) {
  CommandLine command;
  command.output = std::move(output);
  command.directory = std::move(directory);
  return command;
}

TEST(RunPlanTest, TheOutputIsResolvedOnceIntoOneDestination) {
  // Built from this process's own current directory, the same one make_run_plan asks for: started
  // in /tmp, both sides give /tmp/out.txt.
  const std::string whole = (std::filesystem::current_path() / "out.txt").string();
  struct Case {
    const char* name;
    CommandLine command;
    bool output_closed;
    SquashDestination destination;
  };
  // The last two cases differ only in the directory, which alone decides whether out.txt stays
  // relative. Neither "books" nor the file has to exist, since planning opens nothing.
  const Case cases[] = {
      {"no -o: SQUASH in the directory", run_line({}), false, SquashInDirectory{}},
      {"-o -: standard output", run_line("-"), false, SquashToStandardOutput{}},
      {"-o FILE and no directory: as given", run_line("out.txt"), false, SquashAtPath{"out.txt"}},
      {"-o FILE with a directory: taken from where squash started", run_line("out.txt", "books"),
       false, SquashAtPath{whole}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The braces fill the first member of OutputFacts, closed; the other two facts stay false.
    const PlannedRun planned = make_run_plan(c.command, {c.output_closed});
    // Must stop the test here on failure, as the lines below read through the optional.
    ASSERT_TRUE(planned.plan) << planned.problem;
    EXPECT_EQ(planned.plan->squash.destination, c.destination);
    EXPECT_EQ(planned.plan->directory, c.command.directory);
  }
}

TEST(RunPlanTest, AnOutputThatCannotBeWrittenIsAUsageProblem) {
  struct Case {
    CommandLine command;
    bool output_closed;
    std::string problem;
  };
  // Kept out of the table because its problem is checked only for the name it must contain, not
  // word for word.
  CommandLine unknown_set = run_line({});
  unknown_set.from = "NO-SUCH-SET-AT-ALL";
  // The first problem also fixes that "-" is shown bare, where a file name would be quoted.
  const Case cases[] = {
      {run_line("-"), true, "-: standard output is closed"},
      {run_line(""), false, "the output file name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const PlannedRun planned = make_run_plan(c.command, {c.output_closed});
    EXPECT_FALSE(planned.plan);
    EXPECT_EQ(planned.problem, c.problem);
  }
  const PlannedRun planned = make_run_plan(unknown_set, {});
  EXPECT_FALSE(planned.plan);
  EXPECT_NE(planned.problem.find("NO-SUCH-SET-AT-ALL"), std::string::npos) << planned.problem;
}

TEST(RunPlanTest, TheSetAndTheConsoleComeFromTheirOptions) {
  CommandLine command = run_line({});
  PlannedRun planned = make_run_plan(command, {});
  ASSERT_TRUE(planned.plan);
  EXPECT_FALSE(planned.plan->squash.conversion);
  EXPECT_EQ(planned.plan->console, ConsoleKind::progress);

  // The same command is planned again with two options added, so the differences from the first
  // plan come from them alone.
  command.quiet = true;
  command.from = "CP437";
  planned = make_run_plan(command, {});
  ASSERT_TRUE(planned.plan) << planned.problem;
  ASSERT_TRUE(planned.plan->squash.conversion);
  EXPECT_EQ(planned.plan->squash.conversion->charset_name, "CP437");
  EXPECT_EQ(planned.plan->console, ConsoleKind::quiet);
}

// An output that another program reads (a pipe, a socket, a FIFO) makes the progress
// lines plain, the terminal not taken over; -q still shows nothing.
TEST(RunPlanTest, AnOutputReadByAProgramKeepsTheTerminalAsItIs) {
  struct Case {
    const char* name;
    CommandLine command;
    bool read_by_a_program;
    ConsoleKind console;
  };
  CommandLine quiet = run_line("-");
  quiet.quiet = true;
  // In the last case the fact is true but there is no -o, so it must be ignored: only an output
  // that was asked for can turn the lines plain.
  const Case cases[] = {
      {"-o - to a pipe", run_line("-"), true, ConsoleKind::lines},
      {"-o FIFO", run_line("fifo"), true, ConsoleKind::lines},
      {"-o - to a file or a device", run_line("-"), false, ConsoleKind::progress},
      {"-q to a pipe", quiet, true, ConsoleKind::quiet},
      {"SQUASH in the directory", run_line({}), true, ConsoleKind::progress},
  };
  for (const Case& c : cases) {
    // Closed is false throughout, else the "-" cases would be refused before a console is chosen.
    const PlannedRun planned = make_run_plan(c.command, {false, c.read_by_a_program});
    ASSERT_TRUE(planned.plan) << c.name;
    EXPECT_EQ(planned.plan->console, c.console) << c.name;
  }
}

// --eol's value is taken in any case, as --from's names are; any other value is refused.
TEST(CommandLineValuesTest, TheLineEndIsNamedInAnyCase) {
  struct Case {
    std::string value;
    std::optional<std::string_view> line_end;  // nothing: refused
  };
  // "LFX" guards against matching by prefix alone, and the empty value arrives as "--eol=".
  const Case cases[] = {{"lf", "\n"},     {"LF", "\n"},     {"Lf", "\n"},
                        {"crlf", "\r\n"}, {"CRLF", "\r\n"}, {"CrLf", "\r\n"},
                        {"cr", {}},       {"LFX", {}},      {"", {}}};
  for (const Case& c : cases) {
    std::string program = "squash";
    std::string option = "--eol=" + c.value;
    std::string operand = "books";
    // The parser takes writable char pointers, so the words live in local strings that outlast the
    // call. The count of 3 leaves out the closing null: for "lf" the words are squash, --eol=lf
    // and books.
    char* argv[] = {program.data(), option.data(), operand.data(), nullptr};
    const CommandLine command = parse_command_line(3, argv);
    if (c.line_end) {
      EXPECT_EQ(command.action, CommandLine::Action::run) << c.value;
      EXPECT_EQ(command.line_end, *c.line_end) << c.value;
    } else {
      EXPECT_NE(command.action, CommandLine::Action::run) << c.value;
    }
  }
}

}  // namespace
}  // namespace squash::app
