#include "input/book_file.hpp"

#include <algorithm>
#include <string>

#include "core/channel_open.hpp"
#include "core/file_name.hpp"
#include "core/platform_check.hpp"

namespace squash::input {
namespace {

using core::checked;
using platform::Access;

// A book is only ever read, so it is opened for reading alone: a book that is a link to a
// device never opens that device for writing, and its close is no write for the tools
// that watch the file (a sync or a backup would take it for changed).
constexpr std::array BOOK_ACCESS{Access::read_only};

// The file position of record `number`, after checking that the channel is open and
// that records `number` to `last` exist as numbers.
std::int64_t record_position(const BookChannel& channel, std::int32_t number, std::int64_t last) {
  if (!channel.handle) {
    core::raise_run_error(core::CHANNEL_NOT_OPEN, core::STEP_READ_RECORD);
  }
  if (number < 1 || last > MAX_RECORD_NUMBER) {
    core::raise_run_error(core::BAD_RECORD_NUMBER, core::STEP_READ_RECORD);
  }
  return std::int64_t{number - 1} * RECORD_LENGTH;
}

// The bytes a read of `wanted` bytes at `position` must deliver by the length taken:
// all of them, as far as the file reached when its length was taken.
std::size_t promised(const BookChannel& channel, std::int64_t position, std::size_t wanted) {
  if (!channel.length || *channel.length <= position) {
    return 0;
  }
  return static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(wanted), *channel.length - position));
}

// Fills `bytes` with zero bytes after those that count of the `got` read at `position`:
// once the length is taken, only those up to it, so that a book that grows meanwhile
// gives the zero fill the length promised, not what was appended.
void zero_fill_after(const BookChannel& channel, std::int64_t position, std::span<char> bytes,
                     std::size_t got) {
  const std::size_t counted =
      channel.length ? std::min(got, promised(channel, position, bytes.size())) : got;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(counted, bytes.size())),
            bytes.end(), '\0');
}

// What every open of a book asks first: `name` by the name rules, and the channel closed.
// Gives the prepared name.
std::string prepare_open(const BookChannel& channel, std::string_view name) {
  std::string prepared = core::prepare_file_name(name, core::STEP_OPEN_BOOK);
  if (channel.handle || channel.absent) {
    core::raise_run_error(core::CHANNEL_ALREADY_OPEN, core::STEP_OPEN_BOOK);
  }
  return prepared;
}

// Makes the book just opened the channel's: unless it is the file the run writes, or a
// device with no places to read at (a terminal), which is refused in the host's words.
void take_opened(BookChannel& channel, core::OpeningHandle& opening) {
  if (channel.written &&
      opening.checked(channel.files.file_id(opening.handle())) == *channel.written) {
    opening.fail(core::FILE_SHARED, "it is SQUASH itself, through a link");
  }
  if (opening.checked(channel.files.kind(opening.handle())) ==
      platform::FileKind::character_device) {
    static_cast<void>(opening.checked(channel.files.length(opening.handle())));
  }
  channel.handle = opening.keep();
  channel.length.reset();
}

}  // namespace

void open_book_file(BookChannel& channel, std::string_view name) {
  const std::string prepared = prepare_open(channel, name);
  core::OpeningHandle opening =
      core::open_or_create(channel.files, prepared, BOOK_ACCESS, core::STEP_OPEN_BOOK);
  take_opened(channel, opening);
}

void open_book_file_or_nothing(BookChannel& channel, std::string_view name) {
  const std::string prepared = prepare_open(channel, name);
  const auto opened = channel.files.open_existing(prepared, Access::read_only);
  if (opened.status.not_found()) {
    channel.absent = true;
    channel.length.reset();
    return;
  }
  core::OpeningHandle opening(channel.files, core::checked(opened, core::STEP_OPEN_BOOK),
                              core::STEP_OPEN_BOOK);
  take_opened(channel, opening);
}

FoundBook open_found_book_file(BookChannel& channel, std::string_view name,
                               std::string_view spelling) {
  static_cast<void>(prepare_open(channel, name));
  const auto opened = channel.files.open_existing(spelling, Access::read_only);
  if (opened.status.not_found()) {
    return FoundBook::gone;
  }
  const platform::Handle handle = core::checked(opened, core::STEP_OPEN_BOOK);
  core::OpeningHandle opening(channel.files, handle, core::STEP_OPEN_BOOK);
  take_opened(channel, opening);
  return FoundBook::opened;
}

std::int64_t book_file_length(BookChannel& channel) {
  if (channel.absent) {
    channel.length = 0;
    return 0;
  }
  if (!channel.handle) {
    core::raise_run_error(core::CHANNEL_NOT_OPEN, core::STEP_BOOK_LENGTH);
  }
  const std::int64_t length =
      checked(channel.files.length(*channel.handle), core::STEP_BOOK_LENGTH);
  channel.length = length;
  return length;
}

void read_record(BookChannel& channel, std::int32_t number, Record& record) {
  const std::int64_t position = record_position(channel, number, number);
  const std::size_t got =
      checked(channel.files.read_at(*channel.handle, position, record), core::STEP_READ_RECORD);
  if (got < promised(channel, position, record.size())) {
    core::raise_run_error(core::MEDIUM_ERROR, core::STEP_READ_RECORD,
                          "it got shorter while it was read");
  }
  zero_fill_after(channel, position, record, got);
}

bool read_record_block(BookChannel& channel, std::int32_t first, std::span<char> into) {
  const auto records = static_cast<std::int64_t>(into.size() / RECORD_LENGTH);
  const std::int64_t position = record_position(channel, first, first + records - 1);
  const auto got = channel.files.read_at(*channel.handle, position, into);
  if (!got.status.ok() || got.value() < promised(channel, position, into.size())) {
    return false;
  }
  zero_fill_after(channel, position, into, got.value());
  return true;
}

void close_book_file(BookChannel& channel) {
  channel.absent = false;
  if (!channel.handle) {
    return;
  }
  const platform::Handle handle = *channel.handle;
  channel.handle.reset();
  channel.length.reset();
  core::check_call(channel.files.close(handle), core::STEP_CLOSE_BOOK);
}

}  // namespace squash::input
