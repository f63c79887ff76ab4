#include "app/run_plan.hpp"

#include <utility>

#include "app/charset_option.hpp"
#include "core/quoted_name.hpp"
#include "platform/file_system.hpp"
#include "platform/process.hpp"

namespace squash::app {
namespace {

// The destination `output` (-o's argument) names, or the problem with it.
struct DestinationChoice {
  output::SquashDestination destination;
  std::string problem;
};

DestinationChoice choose_destination(const std::string& output, OutputFacts facts,
                                     bool enters_directory) {
  const std::optional<int> number = output == "-" ? platform::STANDARD_OUTPUT : facts.handed_over;
  if (number) {
    // A closed standard output was filled with /dev/null at the start: converting into
    // that would report as done a text that went nowhere.
    if (*number == platform::STANDARD_OUTPUT && facts.closed) {
      return {{},
              (output == "-" ? output : core::quoted_name(output)) + ": standard output is closed"};
    }
    return {output::SquashHandedOver{*number, output}, {}};
  }
  if (output.empty()) {
    return {{}, "the output file name is empty"};
  }
  // A relative path is taken from where squash was started, so it is made whole before
  // the run enters DIRECTORY.
  if (!enters_directory) {
    return {output::SquashAtPath{output, facts.fifo}, {}};
  }
  std::optional<std::string> whole = platform::whole_path(output);
  if (!whole) {
    return {
        {},
        "cannot tell the current directory, from which " + core::quoted_name(output) + " is taken"};
  }
  return {output::SquashAtPath{std::move(*whole), facts.fifo}, {}};
}

}  // namespace

PlannedRun make_run_plan(const CommandLine& command, OutputFacts output) {
  RunPlan plan;
  plan.directory = command.directory;
  // The books' character set is looked up once, before anything is
  // touched.
  if (command.from) {
    CharsetChoice choice = choose_charset(*command.from);
    if (!choice.conversion) {
      return {std::nullopt, std::move(choice.problem)};
    }
    plan.squash.conversion = std::move(choice.conversion);
  }
  if (command.output) {
    DestinationChoice choice =
        choose_destination(*command.output, output, command.directory.has_value());
    if (!choice.problem.empty()) {
      return {std::nullopt, std::move(choice.problem)};
    }
    plan.squash.destination = std::move(choice.destination);
  }
  plan.squash.line_end = command.line_end;
  // A program that reads the conversion shares the terminal: the progress lines go as
  // plain lines, so that nothing it writes there is drawn over.
  if (command.quiet) {
    plan.console = ConsoleKind::quiet;
  } else {
    plan.console =
        command.output && output.read_by_a_program ? ConsoleKind::lines : ConsoleKind::progress;
  }
  return {std::move(plan), {}};
}

}  // namespace squash::app
