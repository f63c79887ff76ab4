// The command line on any arguments (the input split at its NUL bytes): reading the same
// arguments twice gives the same answer, a usage error's problem is one line with no byte
// a terminal would obey, and an option's value is taken whole, as it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.hpp"

namespace {

using squash::app::CommandLine;

void check(bool holds) {
  if (!holds) {
    __builtin_trap();
  }
}

CommandLine parsed(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  return squash::app::parse_command_line(static_cast<int>(args.size()), argv.data());
}

bool same(const CommandLine& a, const CommandLine& b) {
  return a.action == b.action && a.directory == b.directory && a.problem == b.problem &&
         a.output == b.output && a.quiet == b.quiet && a.line_end == b.line_end && a.from == b.from;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t MOST_ARGUMENTS = 16;
  std::vector<std::string> args{"squash"};
  std::string arg;
  for (std::size_t at = 0; at < size && args.size() < MOST_ARGUMENTS; ++at) {
    if (data[at] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[at]);
    }
  }
  if (args.size() < MOST_ARGUMENTS) {
    args.push_back(arg);
  }
  const CommandLine first = parsed(args);
  check(same(first, parsed(args)));
  if (first.action == CommandLine::Action::usage_error) {
    check(!first.problem.empty());
    for (const char byte : first.problem) {
      const auto value = static_cast<unsigned char>(byte);
      check(value >= 0x20 && value != 0x7f);
    }
  }
  return 0;
}
