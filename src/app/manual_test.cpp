// The manual page, doc/squash.1, against the program: its run errors, its step
// locations and its catalogue must be the program's own, and it must render cleanly.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "core/error_tables.hpp"
#include "core/run_error.hpp"
#include "driver/catalogue.hpp"
#include "testkit/child_process.hpp"
#include "testkit/document_text.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

std::vector<std::string> manual_lines() {
  std::istringstream text(testkit::read_file(MANUAL_PAGE).value_or(""));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The numbers that head the tagged paragraphs (".TP" then ".B number") of the part of
// the page from the line `from` up to the next line starting with `to`.
std::set<int> tagged_numbers(const std::string& from, const std::string& to) {
  const std::vector<std::string> lines = manual_lines();
  std::set<int> numbers;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == from) {
      inside = true;
    } else if (inside && lines[i].starts_with(to)) {
      break;
    } else if (inside && lines[i] == ".TP" && i + 1 < lines.size() &&
               lines[i + 1].starts_with(".B ")) {
      numbers.insert(std::atoi(lines[i + 1].c_str() + 3));
    }
  }
  return numbers;
}

// The run errors that the page names in one sentence, as never met on this host.
std::set<int> errors_never_met_here() {
  const std::vector<std::string> lines = manual_lines();
  std::string sentence;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("Run errors ")) {
      for (std::size_t j = i; j < lines.size() && !lines[j].starts_with("."); ++j) {
        sentence += lines[j] + " ";
      }
      break;
    }
  }
  std::set<int> numbers;
  const std::regex number(R"((\d+) \()");
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), number), end; it != end; ++it) {
    numbers.insert(std::stoi((*it)[1].str()));
  }
  EXPECT_NE(sentence.find("never occur on Linux"), std::string::npos) << sentence;
  return numbers;
}

TEST(ManualTest, ListsEveryRunErrorAndNoOther) {
  const std::set<int> program(std::begin(RUN_ERROR_NUMBERS), std::end(RUN_ERROR_NUMBERS));
  std::set<int> listed = tagged_numbers(".SH DIAGNOSTICS", ".SS");
  const std::set<int> never = errors_never_met_here();
  EXPECT_EQ(never, (std::set<int>{DEVICE_OUT_OF_PAPER, DIFFERENT_DRIVES, MEMORY_DAMAGED}));
  for (const int number : never) {
    EXPECT_TRUE(listed.insert(number).second) << number << " is listed twice";
  }
  EXPECT_EQ(listed, program);
}

TEST(ManualTest, ListsEveryStepLocationAndNoOther) {
  const std::set<int> program(std::begin(ALL_STEPS), std::end(ALL_STEPS));
  EXPECT_EQ(tagged_numbers(".SS Locations", ".SH"), program);
}

TEST(ManualTest, EveryNumberTheTablesGiveIsOneTheProgramKnows) {
  const std::set<int> known(std::begin(RUN_ERROR_NUMBERS), std::end(RUN_ERROR_NUMBERS));
  for (int code = 0; code <= 0xFF; ++code) {
    EXPECT_TRUE(known.contains(run_error_for_platform_code(static_cast<platform::ErrorCode>(code))))
        << "platform code " << code;
  }
  for (int code = 0; code <= 0x0F; ++code) {
    EXPECT_TRUE(known.contains(run_error_for_device_code(static_cast<platform::DeviceError>(code))))
        << "device code " << code;
  }
}

TEST(ManualTest, ListsTheCatalogueInOrder) {
  const std::vector<std::string> lines = manual_lines();
  std::vector<std::string> listed;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line == ".SH FILES") {
      inside = true;
    } else if (inside && line == ".nf") {
      listed.clear();
    } else if (inside && line == ".fi") {
      break;
    } else if (inside) {
      listed.push_back(line);
    }
  }
  std::vector<std::string> catalogue;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    std::string key(row.file_key);
    key.resize(6, ' ');
    catalogue.push_back(key + std::string(row.heading));
  }
  EXPECT_EQ(listed, catalogue);
}

TEST(ManualTest, RendersWithoutWarnings) {
  if (!command_available("groff")) {
    GTEST_SKIP() << "groff is not installed";
  }
  const ShellResult groff = run_shell("groff -man -ww -z " + shell_quoted(MANUAL_PAGE) + " 2>&1");
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.out, "") << "no warnings";
}

// The options named by the tags of the manual's OPTIONS section, and those the program's
// help lists, must be the same. The bare "--" that ends the options is no option.
TEST(ManualTest, ListsTheOptionsOfTheHelpAndNoOther) {
  std::string tags;
  const std::vector<std::string> lines = manual_lines();
  bool inside = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == ".SH OPTIONS") {
      inside = true;
    } else if (inside && lines[i].starts_with(".S")) {
      break;
    } else if (inside && lines[i] == ".TP") {
      std::string tag = lines[i + 1];
      std::erase(tag, '\\');
      tags += tag + "\n";
    }
  }
  EXPECT_EQ(option_words_in(tags), help_option_words());
  EXPECT_EQ(help_option_words(),
            (std::set<std::string>{"-h", "--help", "--version", "--list", "-o", "--output", "-q",
                                   "--quiet", "--eol", "--from"}));
}

}  // namespace
}  // namespace squash::app
