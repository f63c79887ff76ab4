// The option scanner against glibc's getopt_long, which the command line was read with
// before: on a table of forms and on many random command lines of the forms users
// write, both must give the same options, arguments, problems and operands.

#include "app/option_scanner.hpp"

#include <getopt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace squash::app {
namespace {

// The codes start at 1000, clear of every character value, so a long option's code can't be taken
// for a short letter or for the ':' and '?' that getopt_long returns for problems.
constexpr int VERSION_CODE = 1000;
constexpr int LIST_CODE = 1001;
constexpr int EOL_CODE = 1002;
constexpr int FROM_CODE = 1003;

// The codes of help, output and quiet are their short letters, so "-q" and "--quiet" give equal
// steps. All seven names begin with different letters, so even "--l" is a start of one name only.
constexpr KnownOption KNOWN[] = {
    {"help", false, 'h'},       {"version", false, VERSION_CODE},
    {"list", false, LIST_CODE}, {"output", true, 'o'},
    {"quiet", false, 'q'},      {"eol", true, EOL_CODE},
    {"from", true, FROM_CODE},
};
// Two long options that share a start, so that an ambiguous start is met too.
constexpr KnownOption WITH_TWINS[] = {
    {"help", false, 'h'}, {"output", true, 'o'}, {"outer", false, 'u'}, {"quiet", false, 'q'}};

// A step of a scan, as both readings are compared.
struct Step {
  ScannedOption::Kind kind;
  int code;
  // Kept apart from an empty argument: "--out=" holds an empty string, "-q" holds nothing.
  std::optional<std::string> argument;
  bool operator==(const Step&) const = default;
};

// The scan until its first problem or its end, and the operands when it ended.
struct Scan {
  std::vector<Step> steps;
  // Left empty when a problem ended the scan, so two scans that stop at the same problem compare
  // equal whatever words follow it.
  std::vector<std::string> operands;
  bool operator==(const Scan&) const = default;
};

// Separates the two meanings optopt can have after '?': a known option given an argument it
// refuses, or a letter nobody declared.
bool is_known_code(int code, std::span<const KnownOption> known, std::string_view shorts) {
  for (const KnownOption& option : known) {
    if (option.code == code) {
      return true;
    }
  }
  // The range is checked before the cast, which would turn a code such as 1000 into some unrelated
  // character. ':' is excluded because in "ho:q" it only marks that 'o' takes an argument; without
  // this "-:" would count as known.
  return code > 0 && code < 128 && code != ':' &&
         shorts.find(static_cast<char>(code)) != std::string_view::npos;
}

Scan by_getopt(const std::vector<std::string>& words, std::string_view shorts,
               std::span<const KnownOption> known) {
  // getopt_long wants writable pointers and reorders them, so it works on copies. Nothing may be
  // added once argv points into these strings, as growth could move them.
  std::vector<std::string> storage;
  storage.emplace_back("squash");
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // All names are in place before the table takes their c_str(), which a growing vector could
  // invalidate.
  std::vector<std::string> names;
  for (const KnownOption& option : known) {
    names.emplace_back(option.name);
  }
  std::vector<option> table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    table.push_back({names[i].c_str(), known[i].takes_argument ? required_argument : no_argument,
                     nullptr, known[i].code});
  }
  table.push_back({nullptr, 0, nullptr, 0});
  // The leading ':' makes getopt_long return ':' for a missing argument, where it would otherwise
  // return '?' as for an unknown option.
  const std::string optstring = ":" + std::string(shorts);
  opterr = 0;
  // Zero makes glibc start afresh. An earlier scan may have stopped inside a group such as "-qx",
  // leaving its position in storage that is gone.
  optind = 0;
  Scan scan;
  for (;;) {
    optopt = 0;
    const int found = ::getopt_long(static_cast<int>(storage.size()), argv.data(),
                                    optstring.c_str(), table.data(), nullptr);
    using Kind = ScannedOption::Kind;
    if (found == -1) {
      // By the end glibc has moved the operands behind the options: "books -q" becomes "-q books",
      // and optind points at "books".
      for (int i = optind; i < static_cast<int>(storage.size()); ++i) {
        scan.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
      }
      return scan;
    }
    if (found == ':') {
      scan.steps.push_back({Kind::missing_argument, optopt, std::nullopt});
      return scan;
    }
    if (found == '?') {
      // optopt: 0 for an unknown long name, the option's code for one given an argument
      // it takes none of, the letter for an unknown short one.
      if (optopt == 0) {
        scan.steps.push_back({Kind::unknown, 0, std::nullopt});
      } else if (is_known_code(optopt, known, shorts)) {
        scan.steps.push_back({Kind::argument_refused, optopt, std::nullopt});
      } else {
        scan.steps.push_back({Kind::unknown, optopt, std::nullopt});
      }
      return scan;
    }
    scan.steps.push_back({Kind::option, found,
                          optarg != nullptr ? std::optional<std::string>(optarg) : std::nullopt});
  }
}

Scan by_scanner(const std::vector<std::string>& words, std::string_view shorts,
                std::span<const KnownOption> known) {
  OptionScanner scanner(words, shorts, known);
  Scan scan;
  for (;;) {
    const ScannedOption found = scanner.next();
    using Kind = ScannedOption::Kind;
    if (found.kind == Kind::end) {
      scan.operands = scanner.operands();
      return scan;
    }
    // An unknown letter takes the place of the code, as optopt does on the other side; the
    // unsigned cast keeps a byte above 127 from turning negative.
    const int code =
        found.kind == Kind::unknown ? static_cast<unsigned char>(found.letter) : found.code;
    scan.steps.push_back({found.kind, code, found.argument});
    if (found.kind != Kind::option) {
      return scan;
    }
  }
}

// The brackets make empty words and inner spaces visible: "a b" and "" give "[a b] [] ".
std::string shown(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    line += "[" + word + "] ";
  }
  return line;
}

class OptionScannerTest : public testing::Test {
 protected:
  // With this variable set, getopt_long stops at the first operand, and "books -q" would leave
  // "-q" unread as an option.
  void SetUp() override { ::unsetenv("POSIXLY_CORRECT"); }
};

TEST_F(OptionScannerTest, TheFormsUsersWriteAreReadAsGetoptLongReadsThem) {
  const std::vector<std::vector<std::string>> forms = {
      {},
      {"books"},
      {"-q", "books"},
      {"books", "-q"},
      {"-qh"},
      {"-oFILE", "books"},
      {"-o", "FILE", "books"},
      {"-qoFILE"},
      {"-qo", "-", "books"},
      {"-o"},
      {"-qo"},
      {"--output=FILE"},
      {"--output", "FILE"},
      {"--output"},
      {"--out=F", "--qu", "--vers"},
      {"--list=x"},
      {"--help=1"},
      {"--bogus"},
      {"--=x"},
      {"-x"},
      {"-qx"},
      {"-:"},
      {"--", "-h", "--list"},
      {"a", "--", "-q"},
      {"-", "books"},
      {"--eol", "lf", "--from=CP437", "books"},
      {"--from"},
  };
  for (const std::vector<std::string>& words : forms) {
    EXPECT_EQ(by_scanner(words, "ho:q", KNOWN), by_getopt(words, "ho:q", KNOWN)) << shown(words);
  }
  // Against the twins, "--out" fits both output and outer, while "--oute" and "--outp=F" fit one
  // each.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--out", "F"}, {"--oute"}, {"--outp=F"}}) {
    EXPECT_EQ(by_scanner(words, "ho:q", WITH_TWINS), by_getopt(words, "ho:q", WITH_TWINS))
        << shown(words);
  }
}

TEST_F(OptionScannerTest, RandomCommandLinesAreReadAsGetoptLongReadsThem) {
  const std::vector<std::string> vocabulary = {
      "books",  "a b",      "-",        "--",       "-q",         "-h",           "-o",
      "-oX",    "-qo",      "-qoX",     "-qh",      "-x",         "-qx",          "-hq",
      "--",     "--h",      "--help",   "--help=x", "--vers",     "--version=1",  "--l",
      "--list", "--list=x", "--o",      "--output", "--output=F", "--q",          "--quiet",
      "--e",    "--eol",    "--eol=lf", "--f",      "--from",     "--from=CP437", "--bogus",
      "--=",    "-:",       "-?",       "X",        "",           "-o=",          "--out=",
  };
  // Each run draws new lines; the trace gives the seed of a failing one, which replays it when put
  // here.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 pick(seed);
  constexpr int LINES = 20'000;
  constexpr unsigned LONGEST = 7;
  for (int line = 0; line < LINES; ++line) {
    // LONGEST is an exclusive bound: a line has 0 to 6 words, the empty line included.
    std::vector<std::string> words(pick() % LONGEST);
    for (std::string& word : words) {
      word = vocabulary[pick() % vocabulary.size()];
    }
    const Scan expected = by_getopt(words, "ho:q", KNOWN);
    const Scan got = by_scanner(words, "ho:q", KNOWN);
    ASSERT_EQ(got, expected) << shown(words);
  }
}

}  // namespace
}  // namespace squash::app
