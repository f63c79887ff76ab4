#include "driver/conversion_run.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "driver/record_count.hpp"
#include "input/record_cleanup.hpp"
#include "platform/process.hpp"

namespace squash::driver {
namespace {

// How many books after the one converted the host is asked to read into its cache
// meanwhile: enough to keep the disk busy while the run converts, few enough that the
// cache holds little more than the largest books the run takes (32,767 records, 2.6 MB
// each) for it.
constexpr std::size_t READ_AHEAD_BOOKS = 6;

// Asks the host to read the books from `first` to `last` (indexes, as far as there are
// books) into its cache, in order. Nothing is asked of a book before its turn but this:
// the host's read-ahead itself passes over what holds nothing the run reads.
void read_ahead_books(RunState& state, std::size_t first, std::size_t last) {
  platform::FileHints* const hints = platform::hints_of(state.files);
  if (hints == nullptr) {
    return;  // the host's cache reads ahead by itself
  }
  for (std::size_t index = first; index <= last && index < state.names.names.size(); ++index) {
    hints->read_ahead(state.names.names[index]);
  }
}

// `a` + `b`, or the largest length when that would not fit.
std::int64_t add_lengths(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// The most bytes the book just opened adds to SQUASH, by the bytes it holds on disk (a
// sparse book's holes count nothing): its heading line, and a line for each record it
// can hold, each record's text widened as the books' character set widens it.
std::int64_t squash_room_for(const RunState& state, std::string_view heading, std::int64_t stored) {
  const auto line_end = static_cast<std::int64_t>(state.target.line_end.size());
  const std::int64_t widening =
      state.target.conversion ? static_cast<std::int64_t>(output::MOST_BYTES_PER_BYTE) : 1;
  const std::int64_t records = stored / input::RECORD_LENGTH + 1;
  const std::int64_t record_line = input::RECORD_LENGTH * widening + line_end;
  const std::int64_t heading_line = static_cast<std::int64_t>(heading.size()) + line_end;
  if (records > (std::numeric_limits<std::int64_t>::max() - heading_line) / record_line) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return heading_line + records * record_line;
}

// Room is asked of the host once the books opened have added at least this much to what
// SQUASH can become since the last ask: each ask is a call that sets blocks aside (and
// journals them), which a run of small books would otherwise pay for at every book.
constexpr std::int64_t RESERVE_STEP = 1 << 20;

// Counts the room in SQUASH for the book just opened, of `length` bytes, on top of the
// room of the books before it, and asks for it once a step of it is not yet asked for:
// the reservation grows book by book, never past what the books opened so far can
// become.
void reserve_room_for_book(RunState& state, std::string_view heading, std::int64_t length) {
  platform::FileHints* const hints = platform::hints_of(state.files);
  if (hints == nullptr || !state.book.handle) {
    return;
  }
  const std::int64_t stored = std::min(length, hints->stored_bytes(*state.book.handle));
  state.squash_room = add_lengths(state.squash_room, squash_room_for(state, heading, stored));
  if (state.squash_room - state.squash_reserved >= RESERVE_STEP) {
    output::reserve_squash_room(state.squash, state.squash_room);
    state.squash_reserved = state.squash_room;
  }
}

// The first step of the run: a break point on fresh run state.
void start_run(RunState& state) {
  core::break_point(state.break_request);
}

// The record line of `text`, which lies in the state's record block: a record's length is
// readable from its start there, the block having a record's room more than it holds.
output::RecordText record_line_text(const RunState& state, std::string_view text) {
  const std::span<const char> block(state.record_block);
  const auto at = static_cast<std::size_t>(text.data() - block.data());
  return {block.subspan(at).first<output::RECORD_LINE_COPY>(), text.size()};
}

// Writes the line of `record`, which lies in the state's record block.
void write_record_line(RunState& state, std::span<const char, input::RECORD_LENGTH> record) {
  const std::string_view text = input::clean_record_text(record);
  if (!text.empty()) {
    output::write_record_line(state.squash, record_line_text(state, text));
  }
}

// Writes the lines of the records of `block`, which is the state's record block: the
// texts first, then their lines in one pass.
void write_block_lines(RunState& state, std::span<const char> block) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < block.size(); at += input::RECORD_LENGTH) {
    const std::string_view text =
        input::clean_record_text(block.subspan(at).first<input::RECORD_LENGTH>());
    if (!text.empty()) {
      state.record_texts[count++] = record_line_text(state, text);
    }
  }
  output::write_record_lines(state.squash, std::span(state.record_texts).first(count));
}

// Converts records FIRST_TEXT_RECORD to `record_count`, a block of records at a time.
// A block the platform does not give is read again record by record, so that the
// failure is met at its own record, after the lines of every record before it.
void convert_records(RunState& state, std::int64_t record_count) {
  for (std::int32_t first = FIRST_TEXT_RECORD; first <= record_count;
       first += input::RECORDS_PER_BLOCK) {
    const auto count = static_cast<std::int32_t>(
        std::min<std::int64_t>(input::RECORDS_PER_BLOCK, record_count - first + 1));
    const std::span<char> block(state.record_block.data(),
                                static_cast<std::size_t>(count) * input::RECORD_LENGTH);
    if (input::read_record_block(state.book, first, block)) {
      write_block_lines(state, block);
      state.console.tick();
      continue;
    }
    input::Record record{};
    const std::span<char, input::RECORD_LENGTH> in_block(state.record_block.data(),
                                                         input::RECORD_LENGTH);
    for (std::int32_t number = first; number < first + count; ++number) {
      input::read_record(state.book, number, record);
      std::copy(record.begin(), record.end(), in_block.begin());
      write_record_line(state, in_block);
    }
  }
}

// Notes `name` (at most LONGEST_SPELLING bytes) as the name of the book being opened.
void note_book_name(RunState& state, std::string_view name) {
  state.book_name_length = std::min(name.size(), state.book_name.size());
  std::copy_n(name.begin(), state.book_name_length, state.book_name.begin());
}

// Two spellings of the key and neither exact: neither is the book, and none is made.
void refuse_if_ambiguous(const BookNames& names, std::size_t index) {
  if (is_ambiguous(names, index)) {
    core::raise_run_error(core::BAD_FILE_NAME, core::STEP_OPEN_BOOK,
                          "two files are spellings of its name in other cases, and none is the "
                          "name itself");
  }
}

// Opens book `index` by the name the listing found it under. A name that is gone at the
// open (renamed or removed since the listing) is looked up again by the key, as the
// listing looks, so that a renamed book is converted under the name it has now; a book
// that is no longer there under any spelling is created under its key, never under a
// spelling.
void open_book(RunState& state, std::size_t index, std::string_view file_key) {
  note_book_name(state, state.names.names.at(index));
  refuse_if_ambiguous(state.names, index);
  if (is_listed(state.names, index)) {
    if (input::open_found_book_file(state.book, file_key, state.names.names.at(index)) ==
        input::FoundBook::opened) {
      return;
    }
    BookNames again;
    find_book_names(state.files, again);
    note_book_name(state, again.names.at(index));
    refuse_if_ambiguous(again, index);
    if (is_listed(again, index)) {
      if (input::open_found_book_file(state.book, file_key, again.names.at(index)) ==
          input::FoundBook::opened) {
        return;
      }
    }
  }
  note_book_name(state, file_key);
  // With the conversion going elsewhere (-o), nothing is written into the directory: a
  // missing book is read as empty, not created, so that read-only media need no copy.
  if (output::writes_into_directory(state.target.destination)) {
    input::open_book_file(state.book, file_key);
  } else {
    input::open_book_file_or_nothing(state.book, file_key);
  }
}

// Whether the host knows book `index` to be in its cache: its open and reads will not
// wait on the medium.
bool book_known_cached(RunState& state, std::size_t index) {
  platform::FileHints* const hints = platform::hints_of(state.files);
  return hints != nullptr && state.names.listed && hints->known_cached(state.names.names.at(index));
}

void convert_book(RunState& state, std::size_t index) {
  const std::string_view file_key = read_catalogue_item(state.catalogue, core::STEP_READ_KEY);
  const std::string_view heading = read_catalogue_item(state.catalogue, core::STEP_READ_HEADING);

  // A book the run may wait on (a slow disc): the lines held for their batch show first,
  // and its own line shows before its first read.
  const bool may_wait = !book_known_cached(state, index);
  if (may_wait) {
    state.console.show_before_wait();
  }
  open_book(state, index, file_key);
  // The books read into the cache while this one is converted stay READ_AHEAD_BOOKS.
  if (index > 0) {
    read_ahead_books(state, index + READ_AHEAD_BOOKS, index + READ_AHEAD_BOOKS);
  }
  // A break while the progress line waits may end the process there: SQUASH holds whole
  // books then, since it was flushed at the end of the book before.
  assert(state.squash.buffered == 0 && "SQUASH holds whole books at every progress line");
  output::write_progress_line(state.console, state.break_request, file_key);
  if (may_wait) {
    state.console.show_before_wait();
  }
  try {
    output::write_squash_line(state.squash, heading, output::HEADING_LINE);
    const std::int64_t length = input::book_file_length(state.book);
    const std::int64_t record_count = record_count_for_length(length);
    if (record_count > MAX_RECORD_COUNT) {
      throw core::RunError{core::RECORD_COUNT_TOO_LARGE, core::STEP_RECORD_COUNT, nullptr, length};
    }
    reserve_room_for_book(state, heading, length);
    const std::uint64_t unmapped_before = state.squash.unmapped_bytes;
    convert_records(state, record_count);
    state.unmapped_in[index] = state.squash.unmapped_bytes != unmapped_before;
    output::flush_squash_file(state.squash);
  } catch (const core::RunError&) {
    // Every line written before the failure goes to SQUASH first; a write that fails now
    // came before the failure in the run, so its run error is the one reported.
    output::flush_squash_file(state.squash);
    throw;
  }
  input::close_book_file(state.book);
}

}  // namespace

std::string_view file_at_step(const RunState& state, core::Step step) {
  switch (step) {
    case core::STEP_OPEN_SQUASH:
    case core::STEP_WRITE_HEADING:
    case core::STEP_WRITE_HEADING_END:
    case core::STEP_WRITE_TEXT:
    case core::STEP_WRITE_TEXT_END:
    case core::STEP_CLOSE_SQUASH:
      return output::destination_name(state.target.destination);
    case core::STEP_OPEN_BOOK:
    case core::STEP_BOOK_LENGTH:
    case core::STEP_RECORD_COUNT:
    case core::STEP_READ_RECORD:
    case core::STEP_CLOSE_BOOK: {
      // Both items of the current book have been read by its first step.
      const int book = state.catalogue.next_item / 2 - 1;
      return book >= 0 ? std::string_view(state.book_name.data(), state.book_name_length)
                       : std::string_view();
    }
    default:
      return {};
  }
}

// A file of the user's choosing that is named as a book in the directory would be read as
// that book by the next run, or, missing, be the book's file from now on: refused before
// anything is created or emptied, whether the book is there or not, as SQUASH that is a
// book is.
void refuse_output_named_as_a_book(RunState& state) {
  const auto* const file = std::get_if<output::SquashAtPath>(&state.target.destination);
  if (file == nullptr) {
    return;
  }
  bool named_as_a_book = false;
  try {
    const platform::PathParts parts = platform::split_path(file->path);
    if (is_spelling_of_a_key(parts.name)) {
      const auto folder = state.files.file_id_of(parts.folder);
      const auto here = state.files.file_id_of(".");
      named_as_a_book = folder.status.ok() && here.status.ok() && folder.value() == here.value();
    }
  } catch (const std::bad_alloc&) {
    core::raise_run_error(core::OUT_OF_MEMORY, core::STEP_OPEN_SQUASH);
  }
  if (named_as_a_book) {
    core::raise_run_error(core::FILE_SHARED, core::STEP_OPEN_SQUASH, "it is one of the book files");
  }
}

void run_conversion(RunState& state) {
  start_run(state);
  // The first books are read while SQUASH is opened and emptied.
  read_ahead_books(state, 0, READ_AHEAD_BOOKS);
  refuse_output_named_as_a_book(state);
  std::array<output::InputFile, BOOK_COUNT> books{};
  for (std::size_t index = 0; index < books.size(); ++index) {
    const BookSpelling& found = state.names.books.at(index);
    books.at(index) = {state.names.names.at(index), state.names.ids.at(index),
                       state.names.listed && !found.exact && found.others != 1};
  }
  output::open_squash_file(state.squash, books, state.target);
  state.book.written = state.squash.id;
  for (int book_index = 1; book_index <= BOOK_COUNT; ++book_index) {
    convert_book(state, static_cast<std::size_t>(book_index - 1));
  }
  output::close_squash_file(state.squash);
}

}  // namespace squash::driver
