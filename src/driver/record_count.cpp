/*
 * Turns a byte length into a record count by integer division, the remainder deciding whether to
 * round up.
 */
#include "driver/record_count.hpp"

#include "input/book_file.hpp"

namespace squash::driver {

std::int64_t record_count_for_length(std::int64_t length) {
  constexpr std::int64_t half_record = input::RECORD_LENGTH / 2;
  const std::int64_t whole = length / input::RECORD_LENGTH;
  const std::int64_t rest = length % input::RECORD_LENGTH;
  // 120 bytes leave 40 over an odd 1, giving 2; 200 leave 40 over an even 2, which stays.
  if (rest > half_record || (rest == half_record && whole % 2 == 1)) {
    return whole + 1;
  }
  return whole;
}

}  // namespace squash::driver
