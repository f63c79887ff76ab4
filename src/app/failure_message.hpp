#pragma once
// The failure message that a run error shows on the console.

#include <string>

#include "core/run_error.hpp"
#include "output/console.hpp"

namespace squash::app {

// "Error", the number, " at pgm-ctr:", the step, each number written as a sign
// character (a blank, or "-" when negative) and its digits; with step 0 the text
// ends after the number.
std::string failure_message_text(core::RunErrorNumber number, core::Step step);

// Starts a new line on the console and shows the message there, with no line end behind
// it on a screen.
void show_failure_message(output::Console& console, const core::RunError& error);

}  // namespace squash::app
