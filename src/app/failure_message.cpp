#include "app/failure_message.hpp"

#include <cstdint>

namespace squash::app {
namespace {

std::string signed_number(std::int64_t value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

}  // namespace

std::string failure_message_text(core::RunErrorNumber number, core::Step step) {
  std::string text = "Error";
  text += signed_number(number);
  if (step != 0) {
    text += " at pgm-ctr:";
    text += signed_number(step);
  }
  return text;
}

void show_failure_message(output::Console& console, const core::RunError& error) {
  console.end_line();
  console.put_text(failure_message_text(error.number, error.step));
  console.end_failure_message();
}

}  // namespace squash::app
