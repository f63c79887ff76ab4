#pragma once
// The squash file: the system's one output, a line per text, each ended by CR LF.

#include <optional>
#include <string_view>

#include "frame/run_error.hpp"
#include "platform/file_system.hpp"

namespace squash::output {

inline constexpr std::string_view SQUASH_FILE_NAME = "SQUASH";
inline constexpr std::string_view LINE_END = "\r\n";

// SQUASH_CHANNEL: the squash file, open for writing for the whole run.
struct SquashChannel {
  platform::FileSystem& files;
  std::optional<platform::Handle> handle;  // empty while the channel is closed
  platform::FileKind kind = platform::FileKind::disk_file;
};

// The steps a line's two writes are reported at: its text, then its line end.
struct LineSite {
  frame::Location text;
  frame::Location line_end;
};
inline constexpr LineSite HEADING_LINE{frame::LOC_WRITE_HEADING, frame::LOC_WRITE_HEADING_END};
inline constexpr LineSite RECORD_LINE{frame::LOC_WRITE_TEXT, frame::LOC_WRITE_TEXT_END};

// Opens "SQUASH" for writing, creating it when missing, and empties it. Run error 55
// when the channel is open, else the platform's run error at the open step; a refused
// open leaves an existing file as it was and the channel closed.
void open_squash_file(SquashChannel& channel);

// Appends `text` and then LINE_END, each handed to the platform at once. A write that
// is accepted only in part is run error 61 (57 on a character device) with the accepted
// bytes left in the file; a closed channel is run error 52. Reported at `site`.
void write_squash_line(SquashChannel& channel, std::string_view text, LineSite site);

// Ends the file at the write position and closes it; nothing when it is closed. The
// channel is closed afterwards in every case; a refusal is the later refusal's run error
// at the close step.
void close_squash_file(SquashChannel& channel);

}  // namespace squash::output
