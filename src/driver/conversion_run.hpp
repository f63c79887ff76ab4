#pragma once
// The conversion run: every book of the catalogue into the squash file, in order.

#include "driver/run_state.hpp"

namespace squash::driver {

// The record that holds a book's first line of text; record 1 is never read.
inline constexpr std::int32_t FIRST_TEXT_RECORD = 2;

// Converts the 66 books into SQUASH and closes it. Returns after a complete run with
// both channels closed; any failure leaves by a run error, a break by RunBreak, with
// whatever is open still open on `state` for the shutdown to close.
void run_conversion(RunState& state);

}  // namespace squash::driver
