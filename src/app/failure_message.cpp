/*
 * Builds the two lines a failed run shows: an explanation in words, held in a string, and a
 * message with the error number and step, laid out in a fixed buffer without heap memory.
 * show_failure_message tries the explanation first and drops it if allocation fails, so the
 * message can still follow. show_run_notice borrows the console's begin and end calls for a line
 * that is no failure.
 */
#include "app/failure_message.hpp"

#include <charconv>
#include <cstdint>
#include <new>

#include "core/quoted_name.hpp"
#include "driver/record_count.hpp"

namespace squash::app {
namespace {

// Appends `value` as the message writes a number: a sign character (a blank, or "-" for
// a negative value), then its decimal digits without leading zeros.
void append_signed_number(FailureText& text, std::int64_t value) {
  text.bytes[text.length++] = value < 0 ? '-' : ' ';
  // Negated as unsigned, since negating the lowest int64 value as signed would overflow; -12 wraps
  // to 2^64 - 12, and 0 minus that is 12.
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* const end = text.bytes.data() + text.bytes.size();
  const auto written = std::to_chars(text.bytes.data() + text.length, end, magnitude);
  // to_chars writes no terminator, and its ptr stands just past the last digit: after "Error" and
  // the blank, length 6, the digits of 75 make it 8.
  text.length = static_cast<std::size_t>(written.ptr - text.bytes.data());
}

// Copies without a bounds check, so all pieces and numbers together must fit the array in
// FailureText.
void append(FailureText& text, std::string_view piece) {
  for (const char byte : piece) {
    text.bytes[text.length++] = byte;
  }
}

// What run error `number` means, in a few words: for a failure that came with no words
// of the host's or of its step's.
const char* condition_of(core::RunErrorNumber number) {
  switch (number) {
    case core::OUT_OF_MEMORY:
      return "no memory is left for the run";
    case core::FILE_NOT_FOUND:
      return "No such file or directory";
    case core::DEVICE_FAILURE:
      return "the device failed";
    case core::DISK_FULL:
      return "the disk is full";
    case core::TOO_MANY_OPEN_FILES:
      return "too many files are open";
    case core::NO_SUCH_DEVICE:
      return "the device is not there";
    case core::WRITE_PROTECTED:
      return "it is write-protected, locked or in use";
    case core::DRIVE_NOT_READY:
      return "the drive is not ready";
    case core::MEDIUM_ERROR:
      return "the medium could not be read or written";
    case core::ACCESS_DENIED:
      return "access is denied";
    case core::PATH_NOT_FOUND:
      return "the path does not exist";
    case core::DEVICE_OUT_OF_PAPER:
      return "the device is out of paper";
    case core::DIFFERENT_DRIVES:
      return "two different devices were named";
    case core::MEMORY_DAMAGED:
      return "the host's memory bookkeeping is damaged";
    case core::UNDESCRIBED_FAILURE:
      return "the host failed in a way no other error describes";
    // A number without a case ends here, so a new run error needs its own case unless its errors
    // carry a reason or a book length.
    default:
      return "a fault of the program itself";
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

std::string explanation_of(const core::RunError& error, std::string_view file) {
  std::string line = "squash: ";
  if (!file.empty()) {
    line += core::shown_name(file);
    line += ": ";
  }
  // The most specific cause wins: the reason, then the book's length (negative means none was
  // given), then the general words for the number. A hint is added to whichever was chosen.
  if (error.reason != nullptr) {
    line += error.reason;
  } else if (error.book_length >= 0) {
    line += "it is " + std::to_string(error.book_length) + " bytes long; a book may be at most " +
            std::to_string(driver::LONGEST_BOOK) + " bytes";
  } else {
    line += condition_of(error.number);
  }
  if (error.hint != nullptr) {
    line += " (";
    line += error.hint;
    line += ")";
  }
  return line;
}

void show_failure_message(output::Console& console, const core::RunError& error,
                          std::string_view file) {
  console.begin_failure_message();
  console.end_line();
  try {
    // The whole line is built before any of it is shown, so running out of memory here leaves no
    // half explanation on the console.
    const std::string explanation = explanation_of(error, file);
    console.put_text(explanation);
    console.end_line();
  } catch (const std::bad_alloc&) {
    // The message alone tells the number and the step.
  }
  // Stands outside the try so that it follows either outcome; the temporary buffer behind the view
  // lives until put_text returns.
  console.put_text(format_failure_message(error.number, error.step).view());
  console.end_failure_message();
}

void show_run_notice(output::Console& console, std::string_view line) {
  if (line.empty()) {
    return;
  }
  console.begin_failure_message();
  console.put_text(line);
  console.end_failure_message();
}

}  // namespace squash::app
