#pragma once
// The failure message that a run error shows on the console.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/run_error.hpp"
#include "output/console.hpp"

namespace squash::app {

// The text of a failure message, held without taking memory, so that it can be shown
// when the host has none left.
struct FailureText {
  std::array<char, 48> bytes{};  // room for "Error", " at pgm-ctr:" and two numbers
  std::size_t length = 0;
  std::string_view view() const { return {bytes.data(), length}; }
};

// "Error", the number, " at pgm-ctr:", the step, each number written as a sign
// character (a blank, or "-" when negative) and its digits; with step 0 the text
// ends after the number.
FailureText format_failure_message(core::RunErrorNumber number, core::Step step);

// format_failure_message as a string.
std::string failure_message_text(core::RunErrorNumber number, core::Step step);

// The line that says what failed and why, shown above the message: "squash: NAME:
// REASON", NAME the file the failing step worked on (`file`, shown as messages show
// names), REASON the host's own words for its refusal or the step's sentence; "squash:
// REASON" when the step worked on no file.
std::string explanation_of(const core::RunError& error, std::string_view file);

// Starts a new line on the console and shows there the explanation, then on the next
// line the message, with no line end behind it on a screen. The explanation is left
// out when no memory is left for it.
void show_failure_message(output::Console& console, const core::RunError& error,
                          std::string_view file = {});

// Shows `line` where a failure message would stand, on every console, a quiet one too:
// what a complete run tells after its last progress line. Nothing for an empty line.
void show_run_notice(output::Console& console, std::string_view line);

}  // namespace squash::app
