/*
 * Builds the text of a run error and shows it on the console, after ending the line in progress.
 */
#include "frame/failure_message.hpp"

#include <cstdint>

namespace squash::frame {
namespace {

std::string signed_number(std::int64_t value) {
  // The sign place is filled even for a positive number, so 6 gives "Error 6" with no blank in the
  // fixed words.
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

}  // namespace

std::string failure_message_text(RunErrorNumber number, Location location) {
  std::string text = "Error";
  text += signed_number(number);
  // A location of 0 leaves out the whole "at pgm-ctr:" part.
  if (location != 0) {
    text += " at pgm-ctr:";
    text += signed_number(location);
  }
  return text;
}

void show_failure_message(output::Console& console, const RunError& error) {
  console.end_line();
  console.put_text(failure_message_text(error.number, error.location));
  console.end_failure_message();
}

}  // namespace squash::frame
