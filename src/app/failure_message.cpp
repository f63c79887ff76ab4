#include "app/failure_message.hpp"

#include <charconv>
#include <cstdint>

namespace squash::app {
namespace {

// Appends `value` as the message writes a number: a sign character (a blank, or "-" for
// a negative value), then its decimal digits without leading zeros.
void append_signed_number(FailureText& text, std::int64_t value) {
  text.bytes[text.length++] = value < 0 ? '-' : ' ';
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* const end = text.bytes.data() + text.bytes.size();
  const auto written = std::to_chars(text.bytes.data() + text.length, end, magnitude);
  text.length = static_cast<std::size_t>(written.ptr - text.bytes.data());
}

void append(FailureText& text, std::string_view piece) {
  for (const char byte : piece) {
    text.bytes[text.length++] = byte;
  }
}

}  // namespace

FailureText format_failure_message(core::RunErrorNumber number, core::Step step) {
  FailureText text;
  append(text, "Error");
  append_signed_number(text, number);
  if (step != 0) {
    append(text, " at pgm-ctr:");
    append_signed_number(text, step);
  }
  return text;
}

std::string failure_message_text(core::RunErrorNumber number, core::Step step) {
  return std::string(format_failure_message(number, step).view());
}

void show_failure_message(output::Console& console, const core::RunError& error) {
  console.end_line();
  console.put_text(format_failure_message(error.number, error.step).view());
  console.end_failure_message();
}

}  // namespace squash::app
