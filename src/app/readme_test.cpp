// The README against the program: the options it shows a user, the run errors and steps
// it names and the exit statuses it lists must be the program's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "core/run_error.hpp"
#include "testkit/child_process.hpp"
#include "testkit/document_text.hpp"

namespace squash::app {
namespace {

using namespace testkit;

// The README's section under the heading `heading` ("## Run"), up to the next heading of
// its level.
std::string readme_section(const std::string& heading) {
  std::istringstream text(read_file(README_FILE).value_or(""));
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    if (line == heading) {
      inside = true;
    } else if (inside && line.starts_with("## ")) {
      break;
    } else if (inside) {
      section += line + "\n";
    }
  }
  EXPECT_FALSE(section.empty()) << heading << " is missing from the README";
  return section;
}

// The first cell of every row of the tables in `section`, the heading rows left out.
std::vector<std::string> first_cells(const std::string& section) {
  std::vector<std::string> cells;
  std::istringstream lines(section);
  bool in_body = false;  // past a table's heading row and the rule under it
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("|---")) {
      in_body = true;
    } else if (in_body && line.starts_with("| ")) {
      cells.push_back(line.substr(2, line.find(" |", 2) - 2));
    } else {
      in_body = false;
    }
  }
  return cells;
}

// Every number of three digits in `text`: the steps' own form.
std::set<int> step_numbers_in(const std::string& text) {
  static const std::regex number(R"(\b\d{3}\b)");
  std::set<int> found;
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
    found.insert(std::stoi(it->str()));
  }
  return found;
}

TEST(ReadmeTest, ItsRunSectionShowsEveryOptionOfTheHelp) {
  const std::set<std::string> shown = option_words_in(readme_section("## Run"));
  for (const std::string& option : help_option_words()) {
    EXPECT_TRUE(shown.contains(option)) << option << " is not shown under ## Run";
  }
}

TEST(ReadmeTest, ItsRunErrorsAndStepsAreTheProgramsOwn) {
  const std::string section = readme_section("## When something goes wrong");
  const std::set<int> known(std::begin(core::RUN_ERROR_NUMBERS), std::end(core::RUN_ERROR_NUMBERS));
  const std::vector<std::string> errors = first_cells(section);
  EXPECT_GE(errors.size(), 5u) << "the table of run errors";
  for (const std::string& error : errors) {
    EXPECT_TRUE(known.contains(std::stoi(error))) << error << " is no run error";
  }
  const std::size_t steps = section.find("\nSteps: ");
  ASSERT_NE(steps, std::string::npos);
  EXPECT_EQ(step_numbers_in(section.substr(steps, section.find("\n\n", steps + 1) - steps)),
            std::set<int>(std::begin(core::ALL_STEPS), std::end(core::ALL_STEPS)));
}

TEST(ReadmeTest, ItsExitStatusesAreTheHelps) {
  std::vector<std::string> listed = first_cells(readme_section("## Exit status"));
  std::vector<std::string> helped;
  const std::string text = usage_text();
  std::istringstream help(text.substr(text.find("Exit status:\n") + 13));
  for (std::string line; std::getline(help, line) && !line.empty();) {
    if (line.starts_with("  ") && line[2] != ' ') {
      helped.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  // The statuses by a signal are "128 + signal" in the README, "128+N" in the help.
  for (std::vector<std::string>* statuses : {&listed, &helped}) {
    for (std::string& status : *statuses) {
      if (status.starts_with("128")) {
        status = "128+";
      }
    }
  }
  EXPECT_EQ(listed, helped);
  EXPECT_EQ(helped, (std::vector<std::string>{"0", "1", "2", "4-241", "128+"}));
}

// An 80-column console (cmd's, a Linux text console) shows the help as written: every
// line within 79 columns, so that none wraps or leaves a blank line behind it.
TEST(HelpTest, EveryLineFitsAnEightyColumnConsole) {
  constexpr std::size_t WIDEST_LINE = 79;
  std::istringstream help(usage_text());
  for (std::string line; std::getline(help, line);) {
    EXPECT_LE(line.size(), WIDEST_LINE) << line;
  }
}

}  // namespace
}  // namespace squash::app
