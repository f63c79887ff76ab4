#include "platform/posix/posix_cursor_report.hpp"

namespace squash::platform {
namespace {

// The decimal number at `at`, moving `at` past it; nothing if no digit stands there or
// it grows too large to be a screen position.
std::optional<int> number_at(std::string_view input, std::size_t& at) {
  constexpr int LARGEST = 99'999;
  int value = 0;
  const std::size_t start = at;
  while (at < input.size() && input[at] >= '0' && input[at] <= '9') {
    value = value * 10 + (input[at] - '0');
    if (value > LARGEST) {
      return std::nullopt;
    }
    ++at;
  }
  if (at == start) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<CursorReport> find_cursor_report(std::string_view input) {
  for (std::size_t begin = input.find("\x1b["); begin != std::string_view::npos;
       begin = input.find("\x1b[", begin + 1)) {
    std::size_t at = begin + 2;
    const std::optional<int> row = number_at(input, at);
    if (!row || at >= input.size() || input[at] != ';') {
      continue;
    }
    ++at;
    const std::optional<int> column = number_at(input, at);
    if (!column || at >= input.size() || input[at] != 'R' || *row < 1 || *column < 1) {
      continue;
    }
    return CursorReport{*row, *column, begin, at + 1};
  }
  return std::nullopt;
}

}  // namespace squash::platform
