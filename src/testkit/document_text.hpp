#pragma once
// For the tests that hold the documents to the program: the options the help names, and
// the option words of any text, so that the help, the manual and the README are checked
// against each other by the same reading.

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/command_line.hpp"

namespace squash::testkit {

// Every option word of `text` ("-o", "--output"), however it is written around.
inline std::set<std::string> option_words_in(const std::string& text) {
  static const std::regex option_word(R"((^|[^-\w])(--?[a-z][a-z-]*))");
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), option_word), end; it != end; ++it) {
    found.insert((*it)[2].str());
  }
  return found;
}

// The option words of the help's list of options, from the tag of each entry.
inline std::set<std::string> help_option_words() {
  std::string tags;
  std::istringstream help(app::usage_text());
  for (std::string line; std::getline(help, line);) {
    if (line.starts_with("  -") || line.starts_with("      --")) {
      tags += line.substr(0, line.find("  ", 6)) + "\n";
    }
  }
  return option_words_in(tags);
}

}  // namespace squash::testkit
