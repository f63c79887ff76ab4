#pragma once
// The terminal's answer to "where is the cursor": ESC [ row ; column R.

#include <cstddef>
#include <optional>
#include <string_view>

namespace squash::platform {

inline constexpr std::string_view CURSOR_QUERY = "\x1b[6n";

struct CursorReport {
  int row;            // from 1
  int column;         // from 1
  std::size_t begin;  // where the report starts in the input
  std::size_t end;    // just past its last byte
};

// Finds the first whole cursor report in `input`, which may hold typed keys around it.
// Nothing when there is none yet.
std::optional<CursorReport> find_cursor_report(std::string_view input);

}  // namespace squash::platform
