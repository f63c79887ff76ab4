#pragma once
// The squash file: the system's one output, a line per text, each ended by CR LF.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/run_error.hpp"
#include "output/squash_target.hpp"
#include "output/text_conversion.hpp"
#include "platform/file_system.hpp"

namespace squash::output {

// The steps a line's two writes are reported at: its text, then its line end.
struct LineSite {
  core::Step text;
  core::Step line_end;
};
inline constexpr LineSite HEADING_LINE{core::STEP_WRITE_HEADING, core::STEP_WRITE_HEADING_END};
inline constexpr LineSite RECORD_LINE{core::STEP_WRITE_TEXT, core::STEP_WRITE_TEXT_END};

// The room a line end takes at most: CR LF.
inline constexpr std::size_t LINE_END_ROOM = 2;
static_assert(std::all_of(LINE_ENDS.begin(), LINE_ENDS.end(), [](const NamedLineEnd& end) {
  return end.bytes.size() <= LINE_END_ROOM;
}));

// The longest text of a line: the longest text there is.
inline constexpr std::size_t MAX_LINE_TEXT = 32'750;

// How many bytes of lines are collected before they are handed to the platform.
inline constexpr std::size_t SQUASH_BUFFER_BYTES = std::size_t{256} * 1024;
static_assert(SQUASH_BUFFER_BYTES >= MAX_LINE_TEXT + LINE_END.size(),
              "the buffer holds the longest line whole");

// A line that waits in the buffer: where its text ends there (its line end follows),
// and the steps its two writes are reported at when the platform does not take them.
struct PendingLine {
  std::size_t text_end;
  LineSite site;
};

// How many lines wait in the buffer at most: the buffer is handed over when it holds
// that many, so that the memory for them is taken once, with the buffer.
inline constexpr std::size_t MAX_PENDING_LINES = SQUASH_BUFFER_BYTES / 16;

// SQUASH_CHANNEL: the squash file, open for writing for the whole run.
//
// Lines are not handed to the platform one write at a time, which would cost two calls
// per line, but collected and written in large pieces: when the buffer is full, before a
// book file is closed (so before anything of the next book happens), before a run error
// is raised, and when the file is closed. Each line in the buffer remembers the writes it
// stands for, so that a write the platform takes only in part, or refuses, is reported
// at the step of the first byte it did not take, and SQUASH holds exactly the bytes it
// took: what a run that wrote every text and line end at once would report and keep.
struct SquashChannel {
  // A closed channel that writes through `file_system`, with all the memory it will
  // ever use: taken here, before anything is opened, so that a host short of memory
  // refuses the run before SQUASH is emptied (std::bad_alloc).
  explicit SquashChannel(platform::FileSystem& file_system)
      : files(file_system), buffer(SQUASH_BUFFER_BYTES) {
    lines.reserve(MAX_PENDING_LINES);
  }

  platform::FileSystem& files;
  std::optional<platform::Handle> handle;  // empty while the channel is closed
  platform::FileKind kind = platform::FileKind::disk_file;
  platform::FileId id{};                 // the file the channel writes, taken at the open
  std::vector<char> buffer;              // SQUASH_BUFFER_BYTES
  std::size_t buffered = 0;              // bytes of lines in `buffer` not yet handed over
  std::int64_t appended = 0;             // bytes the platform took since the open
  std::vector<PendingLine> lines;        // the lines in `buffer`, in order; MAX_PENDING_LINES
  bool keeps_length = false;             // written from where it stood: never cut at the close
  std::string_view line_end = LINE_END;  // what ends every line, from the open on
  std::array<char, 2> line_end_room{};   // its bytes, in a room of a fixed size
  // The record lines' text in UTF-8 from the books' character set (--from), from the
  // open on; nothing for the books' own bytes.
  const TextConversion* conversion = nullptr;
  // How many bytes of the record lines had no character in that set (written as U+FFFD).
  std::uint64_t unmapped_bytes = 0;
};

// A file the run reads (a book), as the directory's listing found it: so that which file
// it is can be told without a look at it where the listing told that.
struct InputFile {
  std::string_view name;
  std::optional<platform::FileId> listed_id;  // which file it is, by the listing
  bool absent = false;  // the listing found nothing under the name: it reaches no file
};

// Opens the target's destination for writing: "SQUASH" in the current directory, created
// when missing, its lock taken and emptied. A disk file is locked for the channel's whole
// life, so that no second run can empty or write it meanwhile; a device is neither locked
// nor emptied. Run error 70 when another open holds the lock, when the file is one of the
// files named in `inputs` (after links: the run would read what it writes), or when it is
// the disk file that standard error writes to (the progress lines would land in it); 55
// when the channel is open; else the platform's run error; all at the open step. A refused
// open leaves an existing file as it was and the channel closed.
// A path of the user's choosing is opened by the same rules but the name rules; standard
// output is never emptied and never cut, only written from where it stands.
// The channel writes by the target's line end and conversion from then on: `target` must
// outlive the channel's open, so a temporary is refused.
void open_squash_file(SquashChannel& channel, std::span<const InputFile> inputs,
                      const SquashTarget& target);
void open_squash_file(SquashChannel& channel, std::span<const InputFile> inputs,
                      const SquashTarget&& target) = delete;

// open_squash_file for "SQUASH" in the current directory, its lines ended by CR LF.
void open_squash_file(SquashChannel& channel, std::span<const InputFile> inputs = {});

// Asks the host for room for the file emptied at the open to grow to `bytes`, where the
// host sets room aside; nothing for standard output, a device or a closed channel. The
// close gives back what the lines did not take.
void reserve_squash_room(SquashChannel& channel, std::int64_t bytes);

// Appends `text` (at most MAX_LINE_TEXT bytes) and then the line end to the file, through
// the buffer; a closed channel is run error 52 at `site`. May hand the buffer to the platform
// first, with the run errors of flush_squash_file.
void write_squash_line(SquashChannel& channel, std::string_view text, LineSite site);

// The bytes a record line's text is copied with: a whole record, whatever its length.
inline constexpr std::size_t RECORD_LINE_COPY = 80;
static_assert(SQUASH_BUFFER_BYTES >= RECORD_LINE_COPY * MOST_BYTES_PER_BYTE + CONVERSION_SLACK,
              "the buffer holds the longest converted record line whole");

// The cleaned text of a record, as a record line is written from it: the text is the
// first `length` bytes of a window of a whole record's bytes, all readable, which the line
// is copied from in one copy of a known size before it is cut to the text. Made only from
// such a window, so that a shorter buffer cannot be handed in.
class RecordText {
 public:
  RecordText() = default;
  RecordText(std::span<const char, RECORD_LINE_COPY> window, std::size_t length)
      : start_(window.data()), length_(length) {
    assert(length <= RECORD_LINE_COPY && "a record's text lies in its record");
  }

  std::span<const char, RECORD_LINE_COPY> window() const {
    return std::span<const char, RECORD_LINE_COPY>(start_, RECORD_LINE_COPY);
  }
  std::string_view text() const { return {start_, length_}; }
  std::size_t size() const { return length_; }

 private:
  const char* start_ = nullptr;
  std::size_t length_ = 0;
};

// write_squash_line for the cleaned text of a record, at the record line's steps: the
// same bytes in the file. With a conversion, the text is written converted, and its bytes
// with no character counted; the steps of a write then count the converted bytes.
void write_record_line(SquashChannel& channel, RecordText text);

// write_record_line for each of `texts` in turn, none of them empty: the lines of a block
// of records, appended in one pass.
void write_record_lines(SquashChannel& channel, std::span<const RecordText> texts);

// Hands every buffered line to the platform. A write that the platform takes only in
// part is run error 61 (57 on a character device), and a refusal the platform's run
// error, at the step of the first byte not taken; the bytes taken stay in the file and
// the rest are dropped. Nothing when the buffer is empty or the channel closed.
void flush_squash_file(SquashChannel& channel);

// Flushes the buffer (with its run errors, the channel then staying open), then ends a
// disk file where its lines reached and closes it; nothing when it is closed. The channel is
// closed afterwards in every case; a refusal is the later refusal's run error at the
// close step.
void close_squash_file(SquashChannel& channel);

}  // namespace squash::output
