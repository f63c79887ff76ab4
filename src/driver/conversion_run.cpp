#include "driver/conversion_run.hpp"

#include <cstdint>
#include <string_view>

#include "driver/record_count.hpp"
#include "input/record_cleanup.hpp"

namespace squash::driver {
namespace {

// The first step of the run: a break point on fresh run state.
void start_run(RunState& state) {
  frame::break_point(state.break_request, state.console);
}

void convert_book(RunState& state) {
  const std::string_view file_key = read_catalogue_item(state.catalogue, frame::LOC_READ_KEY);
  const std::string_view heading = read_catalogue_item(state.catalogue, frame::LOC_READ_HEADING);

  input::open_book_file(state.book, file_key);
  output::write_progress_line(state.console, state.break_request, file_key);
  output::write_squash_line(state.squash, heading, output::HEADING_LINE);

  const std::int64_t record_count = record_count_for_length(input::book_file_length(state.book));
  if (record_count > MAX_RECORD_COUNT) {
    frame::raise_run_error(frame::RECORD_COUNT_TOO_LARGE, frame::LOC_RECORD_COUNT);
  }

  input::Record record{};
  for (std::int32_t number = FIRST_TEXT_RECORD; number <= record_count; ++number) {
    input::read_record(state.book, number, record);
    const std::string_view text = input::clean_record_text(record);
    if (!text.empty()) {
      output::write_squash_line(state.squash, text, output::RECORD_LINE);
    }
  }
  input::close_book_file(state.book);
}

}  // namespace

void run_conversion(RunState& state) {
  start_run(state);
  output::open_squash_file(state.squash);
  for (int book_index = 1; book_index <= BOOK_COUNT; ++book_index) {
    convert_book(state);
  }
  output::close_squash_file(state.squash);
}

}  // namespace squash::driver
