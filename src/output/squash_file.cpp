#include "output/squash_file.hpp"

#include "core/compiler.hpp"

#if SQUASH_SSE2
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <variant>

#include "core/channel_open.hpp"
#include "core/file_name.hpp"
#include "core/platform_check.hpp"

namespace squash::output {
namespace {

using core::checked;

// SQUASH is opened for writing only, with no weaker access to fall back on.
constexpr std::array SQUASH_ACCESS{platform::Access::write_only};

// Whether one of `inputs` reaches the file `id`: by the listing's word where it told,
// else by a look at the name (a link, or a listing that told nothing), which follows a
// link only as an open would. A name that cannot be looked up is no file the run could
// read through it.
bool reached_by_any(platform::FileSystem& files, const platform::FileId& id,
                    std::span<const InputFile> inputs) {
  return std::any_of(inputs.begin(), inputs.end(), [&](const InputFile& input) {
    if (input.absent) {
      return false;
    }
    if (input.listed_id) {
      return *input.listed_id == id;
    }
    const auto found = files.file_id_of(input.name);
    return found.status.ok() && found.value() == id;
  });
}

// What a refusal of SQUASH for want of access, or on a read-only file system, adds: the
// way out, for books on media that may not be written.
constexpr const char* WRITE_ELSEWHERE = "write elsewhere with -o FILE";

// Does `step` of SQUASH's open in the current directory; a refusal for want of access or
// on a file system that may not be written says how to write elsewhere.
template <class Step>
auto with_write_elsewhere(Step step) {
  try {
    return step();
  } catch (core::RunError& refused) {
    if (refused.for_want_of_access && refused.reason != nullptr) {
      refused.hint = WRITE_ELSEWHERE;
    }
    throw;
  }
}

// Opens or creates SQUASH in the current directory.
core::OpeningHandle open_squash_in_directory(platform::FileSystem& files, const std::string& name) {
  return with_write_elsewhere(
      [&] { return core::open_or_create(files, name, SQUASH_ACCESS, core::STEP_OPEN_SQUASH); });
}

// The step of the buffered write that holds byte `offset` of the buffer.
core::Step location_of(const SquashChannel& channel, std::size_t offset) {
  for (const PendingLine& line : channel.lines) {
    if (offset < line.text_end) {
      return line.site.text;
    }
    if (offset < line.text_end + channel.line_end.size()) {
      return line.site.line_end;
    }
  }
  return channel.lines.back().site.line_end;
}

// Where the next line goes in the buffer, with room for `most` bytes of it: the buffer is
// handed over first when it has not that much room left, or holds MAX_PENDING_LINES
// lines. A closed channel is run error 52 at `site`.
SQUASH_ALWAYS_INLINE char* room_for_line(SquashChannel& channel, std::size_t most, LineSite site) {
  if (!channel.handle) {
    core::raise_run_error(core::CHANNEL_NOT_OPEN, site.text);
  }
  if (channel.buffered + most > channel.buffer.size() ||
      channel.lines.size() == MAX_PENDING_LINES) {
    flush_squash_file(channel);
  }
  return channel.buffer.data() + channel.buffered;
}

// Ends the line of `site` whose text, `length` bytes, stands at `at`, the buffer's end
// (as room_for_line gave it): the line end goes behind it, copied as its room's LINE_END_ROOM bytes
// (a copy of a known size, no call), and the line is noted with the steps of its writes.
SQUASH_ALWAYS_INLINE void end_line_at(SquashChannel& channel, char* at, std::size_t length,
                                      LineSite site) {
  std::memcpy(at + length, channel.line_end_room.data(), LINE_END_ROOM);
  channel.lines.push_back({channel.buffered + length, site});
  channel.buffered += length + channel.line_end.size();
}

// Appends `text` and the line end to the buffer as the line of `site`. The text is copied
// as `copied` bytes from its start (its length, or a fixed size past it that is readable
// and is written over by what follows), so that a copy of a size known where the function
// is inlined needs no call.
SQUASH_ALWAYS_INLINE void append_line(SquashChannel& channel, std::string_view text,
                                      std::size_t copied, LineSite site) {
  char* const at = room_for_line(channel, copied + LINE_END_ROOM, site);
  std::memcpy(at, text.data(), copied);
  end_line_at(channel, at, text.size(), site);
}

// Whether every byte of a record's text is ASCII, which its conversion leaves as it is.
// RECORD_LINE_COPY bytes are read from its start, the high bit of each taken, and those
// past its end masked off: a fixed amount of work, with no branch on the bytes.
bool is_ascii_record_text(RecordText record) {
  const std::span<const char, RECORD_LINE_COPY> text = record.window();
  static_assert(RECORD_LINE_COPY <= std::size_t{2} * 64, "the high bits fit in two words");
  std::uint64_t low = 0;   // the high bits of bytes 0-63
  std::uint64_t high = 0;  // of bytes 64 and on
#if SQUASH_SSE2
  constexpr std::size_t CHUNK = sizeof(__m128i);
  static_assert(RECORD_LINE_COPY % CHUNK == 0 && 64 % CHUNK == 0);
  for (std::size_t at = 0; at < RECORD_LINE_COPY; at += CHUNK) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto bits = static_cast<std::uint64_t>(_mm_movemask_epi8(chunk));
    (at < 64 ? low : high) |= bits << (at % 64);
  }
#else
  for (std::size_t at = 0; at < RECORD_LINE_COPY; ++at) {
    const std::uint64_t bit = static_cast<unsigned char>(text[at]) >> (CHAR_BIT - 1);
    (at < 64 ? low : high) |= bit << (at % 64);
  }
#endif
  const std::size_t length = record.size();
  const std::uint64_t low_kept =
      length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
  const std::uint64_t high_kept = length > 64 ? (std::uint64_t{1} << (length - 64)) - 1 : 0;
  return ((low & low_kept) | (high & high_kept)) == 0;
}

// append_line for a record's text converted to UTF-8: room for the most it can become.
void append_converted_line(SquashChannel& channel, std::string_view text, LineSite site) {
  char* const at = room_for_line(
      channel, text.size() * MOST_BYTES_PER_BYTE + std::max(LINE_END_ROOM, CONVERSION_SLACK), site);
  end_line_at(channel, at, convert_text(*channel.conversion, text, at, channel.unmapped_bytes),
              site);
}

// A destination opened, not yet checked, and whether it is written from where it stands
// rather than emptied first.
struct OpenedOutput {
  core::OpeningHandle opening;
  bool where_it_stands = false;
};

// Opens each destination by its own rules: SQUASH passes the name rules, a path of the
// user's choosing is opened as given, standard output as it is.
struct OpenOutput {
  platform::FileSystem& files;

  OpenedOutput operator()(const SquashInDirectory&) const {
    return {open_squash_in_directory(
        files, core::prepare_file_name(SQUASH_FILE_NAME, core::STEP_OPEN_SQUASH))};
  }
  OpenedOutput operator()(const SquashAtPath& file) const {
    if (file.fifo) {
      return {opened_as_it_stands(files.open_fifo(file.path)), true};
    }
    return {core::open_or_create(files, file.path, SQUASH_ACCESS, core::STEP_OPEN_SQUASH)};
  }
  OpenedOutput operator()(const SquashHandedOver& file) const {
    return {opened_as_it_stands(files.open_inherited(file.number)), true};
  }

  core::OpeningHandle opened_as_it_stands(const platform::Result<platform::Handle>& opened) const {
    return {files, core::checked(opened, core::STEP_OPEN_SQUASH), core::STEP_OPEN_SQUASH};
  }
};

}  // namespace

void open_squash_file(SquashChannel& channel, std::span<const InputFile> inputs,
                      const SquashTarget& target) {
  if (channel.handle) {
    core::raise_run_error(core::CHANNEL_ALREADY_OPEN, core::STEP_OPEN_SQUASH);
  }
  platform::FileSystem& files = channel.files;
  OpenedOutput opened = std::visit(OpenOutput{files}, target.destination);
  core::OpeningHandle& opening = opened.opening;
  const platform::Handle handle = opening.handle();
  const platform::FileKind kind = opening.checked(files.kind(handle));
  const bool disk_file = kind == platform::FileKind::disk_file;
  if (disk_file) {
    // Only a lock another program holds stops the run. A file system that gives no lock at
    // all (some network shares and FUSE file systems) is written unlocked; a device fault
    // on the way stops the run as at any call.
    platform::Status locked = files.lock(handle);
    if (locked.code == platform::ErrorCode::lock_violation && !locked.device) {
      locked.words = "another program holds its lock, such as another run writing it";
      opening.check(locked);
    } else if (locked.device) {
      opening.check(locked);
    }
  }
  const platform::FileId id = opening.checked(files.file_id(handle));
  // SQUASH that a book reaches would be read while it is written; SQUASH that standard
  // error writes to would get the progress lines between its own.
  if (reached_by_any(files, id, inputs)) {
    opening.fail(core::FILE_SHARED, "it is one of the book files");
  }
  if (disk_file && files.standard_error_id() == id) {
    opening.fail(core::FILE_SHARED, "standard error is written to it");
  }
  // Emptying is for a disk file; a device (a terminal, /dev/null) or a pipe has no length
  // or position of its own and takes the lines as they come. A file written from where it
  // stands (standard output) is never emptied, so that >> goes on appending.
  if (disk_file && !opened.where_it_stands) {
    const platform::Status emptied = files.cut(handle);
    if (std::holds_alternative<SquashInDirectory>(target.destination)) {
      with_write_elsewhere([&] { opening.check(emptied); });
    } else {
      opening.check(emptied);
    }
  }
  channel.handle = opening.keep();
  channel.keeps_length = opened.where_it_stands;
  channel.line_end = target.line_end;
  channel.line_end_room.fill('\0');
  std::copy_n(target.line_end.begin(), std::min(target.line_end.size(), LINE_END_ROOM),
              channel.line_end_room.begin());
  channel.conversion = target.conversion ? &*target.conversion : nullptr;
  channel.unmapped_bytes = 0;
  channel.kind = kind;
  channel.id = id;
  channel.buffered = 0;
  channel.appended = 0;
  channel.lines.clear();
}

void open_squash_file(SquashChannel& channel, std::span<const InputFile> inputs) {
  static const SquashTarget squash_here;
  open_squash_file(channel, inputs, squash_here);
}

void reserve_squash_room(SquashChannel& channel, std::int64_t bytes) {
  if (!channel.handle || channel.kind != platform::FileKind::disk_file || channel.keeps_length) {
    return;
  }
  if (platform::FileHints* hints = platform::hints_of(channel.files)) {
    hints->reserve(*channel.handle, bytes);
  }
}

void write_squash_line(SquashChannel& channel, std::string_view text, LineSite site) {
  append_line(channel, text, text.size(), site);
}

void write_record_line(SquashChannel& channel, RecordText text) {
  // A text of ASCII bytes is its own UTF-8: copied as it is, in the fixed-size copy.
  if (channel.conversion != nullptr && !is_ascii_record_text(text)) {
    append_converted_line(channel, text.text(), RECORD_LINE);
    return;
  }
  append_line(channel, text.text(), RECORD_LINE_COPY, RECORD_LINE);
}

void write_record_lines(SquashChannel& channel, std::span<const RecordText> texts) {
  if (!channel.handle) {
    for (const RecordText text : texts) {
      write_record_line(channel, text);  // run error 52 at the first
    }
    return;
  }
  // append_line's work, with what it reads of the channel kept at hand: the bytes stored
  // into the buffer could, for all the compiler knows, change any of it.
  char* const buffer = channel.buffer.data();
  const std::size_t room = channel.buffer.size() - RECORD_LINE_COPY - LINE_END_ROOM;
  const std::size_t line_end_size = channel.line_end.size();
  const std::array<char, LINE_END_ROOM> line_end = channel.line_end_room;
  const TextConversion* const conversion = channel.conversion;
  std::size_t buffered = channel.buffered;
  for (const RecordText text : texts) {
    if (conversion != nullptr && !is_ascii_record_text(text)) {
      channel.buffered = buffered;
      append_converted_line(channel, text.text(), RECORD_LINE);
      buffered = channel.buffered;
      continue;
    }
    if (buffered > room || channel.lines.size() == MAX_PENDING_LINES) {
      channel.buffered = buffered;
      flush_squash_file(channel);
      buffered = channel.buffered;
    }
    char* const at = buffer + buffered;
    std::memcpy(at, text.window().data(), RECORD_LINE_COPY);
    std::memcpy(at + text.size(), line_end.data(), LINE_END_ROOM);
    channel.lines.push_back({buffered + text.size(), RECORD_LINE});
    buffered += text.size() + line_end_size;
  }
  channel.buffered = buffered;
}

void flush_squash_file(SquashChannel& channel) {
  if (!channel.handle || channel.buffered == 0) {
    return;
  }
  const auto written = channel.files.append(
      *channel.handle, std::span<const char>(channel.buffer.data(), channel.buffered));
  const std::size_t taken = written.status.ok() ? written.value() : 0;
  channel.appended += static_cast<std::int64_t>(taken);
  const bool whole = written.status.ok() && taken >= channel.buffered;
  const core::Step step = whole ? 0 : location_of(channel, taken);
  channel.buffered = 0;
  channel.lines.clear();
  if (whole) {
    return;
  }
  core::check_call(written.status, step);
  const bool device = channel.kind == platform::FileKind::character_device;
  core::raise_run_error(device ? core::DEVICE_FAILURE : core::DISK_FULL, step,
                        device ? "the device took only part of what was written"
                               : "the disk took only part of what was written: it is full, or a "
                                 "file size limit was reached");
}

void close_squash_file(SquashChannel& channel) {
  if (!channel.handle) {
    return;
  }
  flush_squash_file(channel);
  const platform::Handle handle = *channel.handle;
  channel.handle.reset();
  platform::Status ended = channel.kind == platform::FileKind::disk_file && !channel.keeps_length
                               ? channel.files.cut(handle)
                               : platform::Status{};
  if (!ended.ok()) {
    // A file system that refuses the cut of a file whose length is already what the lines
    // made leaves the text whole: no run error (only the room reserved past it stays).
    const auto length = channel.files.length(handle);
    if (length.status.ok() && length.value() == channel.appended) {
      ended = platform::Status{};
    }
  }
  const platform::Status closed = channel.files.close(handle);
  core::check_call(closed, core::STEP_CLOSE_SQUASH);
  core::check_call(ended, core::STEP_CLOSE_SQUASH);
}

}  // namespace squash::output
