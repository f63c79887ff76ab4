#pragma once
// The command line's options read as GNU getopt_long reads them, on every host, with no C
// library's getopt: options and operands in any order, "--" ending the options, short
// options grouped (-qh), a short option's argument joined or next (-oFILE, -o FILE), a
// long option by any unique start of its name, its argument after '=' or next
// (--output=FILE, --out FILE).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace squash::app {

// A long option: its name, whether it takes an argument, and the code it is told by.
struct KnownOption {
  std::string_view name;
  bool takes_argument = false;
  int code = 0;
};

// One step of the scan.
struct ScannedOption {
  enum class Kind : unsigned char {
    option,            // `code`, with `argument` when it takes one
    missing_argument,  // `code` takes an argument and none follows
    unknown,           // no option by that name; `letter` for a short one
    argument_refused,  // a long option that takes none was given one (--list=x)
    end,               // no option is left
  };
  Kind kind = Kind::end;
  int code = 0;
  std::optional<std::string> argument;
  char letter = '\0';  // the short option's letter, for a short one
  std::string word;    // the command-line word the option stands in
};

class OptionScanner {
 public:
  // Scans `words` (the arguments after the program's name) for the short options
  // `short_options` (a letter each, followed by ':' when it takes an argument; a short
  // option's code is its letter) and `long_options`. The spans must outlive the scanner.
  OptionScanner(std::span<const std::string> words, std::string_view short_options,
                std::span<const KnownOption> long_options);

  // The next option, or the end: after it, operands() holds every operand in order.
  ScannedOption next();

  // The words that are no option, in their order; whole once next() told the end.
  const std::vector<std::string>& operands() const { return operands_; }

 private:
  ScannedOption next_short();
  ScannedOption next_long(const std::string& word);

  std::span<const std::string> words_;
  std::string_view short_options_;
  std::span<const KnownOption> long_options_;
  std::size_t at_ = 0;        // the next word to look at
  std::size_t in_group_ = 0;  // within a group of short options: the next letter's place
  std::vector<std::string> operands_;
};

}  // namespace squash::app
