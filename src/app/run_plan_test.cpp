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
using output::SquashHandedOver;
using output::SquashInDirectory;

// Builds command lines and host facts by hand, passes them to make_run_plan and checks the plan or
// the problem that comes back; a last test drives parse_command_line itself with real argument
// strings. The small helpers each fill one aspect of a default CommandLine or OutputFacts, so a
// table row shows just what matters to it. An absent output and an empty one are different inputs
// here: run_line({}) leaves the optional without a value, while run_line("") holds an empty name,
// which is refused.
CommandLine run_line(std::optional<std::string> output, std::optional<std::string> directory = {}) {
  CommandLine command;
  command.output = std::move(output);
  command.directory = std::move(directory);
  return command;
}

// What the host tells of an output, one fact at a time.
OutputFacts handed_over(int number) {
  OutputFacts facts;
  facts.handed_over = number;
  return facts;
}
// Sets two facts together, since a FIFO is both opened in its own way and read by another program.
OutputFacts a_fifo() {
  OutputFacts facts;
  facts.fifo = true;
  facts.read_by_a_program = true;
  return facts;
}
OutputFacts closed_if(bool closed) {
  OutputFacts facts;
  facts.closed = closed;
  return facts;
}
OutputFacts read_by_a_program_if(bool read) {
  OutputFacts facts;
  facts.read_by_a_program = read;
  return facts;
}

TEST(RunPlanTest, TheOutputIsResolvedOnceIntoOneDestination) {
  // The expected paths are made from the current folder because a relative -o name must not move
  // with the directory operand: out.txt with books gives the current folder's out.txt, not
  // books/out.txt.
  const std::string whole = (std::filesystem::current_path() / "out.txt").string();
  const std::string fifo = (std::filesystem::current_path() / "fifo").string();
  struct Case {
    const char* name;
    CommandLine command;
    OutputFacts facts;
    SquashDestination destination;
  };
  const Case cases[] = {
      {"no -o: SQUASH in the directory", run_line({}), {}, SquashInDirectory{}},
      {"-o -: standard output", run_line("-"), {}, SquashHandedOver{}},
      {"-o /dev/stdout: standard output as named", run_line("/dev/stdout"), handed_over(1),
       SquashHandedOver{1, "/dev/stdout"}},
      {"-o /dev/fd/3: the file handed over as 3", run_line("/dev/fd/3", "books"), handed_over(3),
       SquashHandedOver{3, "/dev/fd/3"}},
      {"-o FILE and no directory: as given", run_line("out.txt"), {}, SquashAtPath{"out.txt"}},
      {"-o FILE with a directory: taken from where squash started",
       run_line("out.txt", "books"),
       {},
       SquashAtPath{whole}},
      {"-o FIFO: opened as one", run_line("fifo", "books"), a_fifo(), SquashAtPath{fifo, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlannedRun planned = make_run_plan(c.command, c.facts);
    // Must stop the test here on failure, since the lines below dereference the plan; the problem
    // text is printed to tell why there was none.
    ASSERT_TRUE(planned.plan) << planned.problem;
    EXPECT_EQ(planned.plan->squash.destination, c.destination);
    // The directory passes through unchanged, also when it is absent.
    EXPECT_EQ(planned.plan->directory, c.command.directory);
  }
}

TEST(RunPlanTest, AnOutputThatCannotBeWrittenIsAUsageProblem) {
  struct Case {
    CommandLine command;
    bool output_closed;
    std::string problem;
  };
  // Kept out of the table because its message is only searched for the set's name, while the
  // table's messages are compared whole.
  CommandLine unknown_set = run_line({});
  unknown_set.from = "NO-SUCH-SET-AT-ALL";
  const Case cases[] = {
      {run_line("-"), true, "-: standard output is closed"},
      {run_line(""), false, "the output file name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // The empty name is tried with the output not closed, so its refusal comes from the name
    // alone.
    const PlannedRun planned = make_run_plan(c.command, closed_if(c.output_closed));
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

  // Both options are added to the command already planned once, so the differences in the second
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
  // Built apart from the table because run_line has no parameter for quiet.
  CommandLine quiet = run_line("-");
  quiet.quiet = true;
  // The last row sets the fact without any -o and still expects the progress console: a reading
  // program counts only for an output that was named. The row before it shows quiet winning over
  // plain lines.
  const Case cases[] = {
      {"-o - to a pipe", run_line("-"), true, ConsoleKind::lines},
      {"-o FIFO", run_line("fifo"), true, ConsoleKind::lines},
      {"-o - to a file or a device", run_line("-"), false, ConsoleKind::progress},
      {"-q to a pipe", quiet, true, ConsoleKind::quiet},
      {"SQUASH in the directory", run_line({}), true, ConsoleKind::progress},
  };
  for (const Case& c : cases) {
    const PlannedRun planned = make_run_plan(c.command, read_by_a_program_if(c.read_by_a_program));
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
  // LFX starts with an accepted value, so matching a prefix would wrongly take it; the last row
  // gives the bare option --eol= with nothing after the sign.
  const Case cases[] = {{"lf", "\n"},     {"LF", "\n"},     {"Lf", "\n"},
                        {"crlf", "\r\n"}, {"CRLF", "\r\n"}, {"CrLf", "\r\n"},
                        {"cr", {}},       {"LFX", {}},      {"", {}}};
  for (const Case& c : cases) {
    // The strings are named, non-const locals because argv needs writable characters that outlive
    // the call; each case gets fresh ones.
    std::string program = "squash";
    std::string option = "--eol=" + c.value;
    std::string operand = "books";
    char* argv[] = {program.data(), option.data(), operand.data(), nullptr};
    // The count is 3 and leaves out the closing null pointer, as for main.
    const CommandLine command = parse_command_line(3, argv);
    if (c.line_end) {
      EXPECT_EQ(command.action, CommandLine::Action::run) << c.value;
      EXPECT_EQ(command.line_end, *c.line_end) << c.value;
    } else {
      // Asks only that the run does not go ahead, without fixing which other action is chosen.
      EXPECT_NE(command.action, CommandLine::Action::run) << c.value;
    }
  }
}

}  // namespace
}  // namespace squash::app
