#pragma once
// --from=CHARSET: the books' character set looked up once, before anything is
// touched, and what a run tells of the bytes that had no character in it.

#include <optional>
#include <string>
#include <string_view>

#include "driver/run_state.hpp"
#include "output/text_conversion.hpp"

namespace squash::app {

// What --from=`name` gives: the conversion of a single-byte set whose bytes 0x00-0x7F are
// ASCII, or the problem of the usage error (names quoted, one line, no "squash: ").
struct CharsetChoice {
  std::optional<output::TextConversion> conversion;
  std::string problem;
};

CharsetChoice choose_charset(std::string_view name);

// The line a complete run ends with when bytes of its books had no character in the
// set: how many, in which set, and in which books (their keys, in catalogue order);
// empty when there were none.
std::string unmapped_bytes_notice(const driver::RunState& state);

}  // namespace squash::app
