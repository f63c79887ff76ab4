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

// The file that the step `step` of the run in `state` works on, as found on disk: SQUASH
// for its open, writes and close, the current book's file for the steps of a book;
// empty for a step that works on no file.
std::string_view file_at_step(const RunState& state, core::Step step);

}  // namespace squash::driver
