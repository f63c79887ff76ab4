#pragma once
// The process's standard streams, for the console where there is no terminal.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace squash::platform {

// Which standard streams were closed when the process started.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (for reading on 0, for
// writing on 1 and 2), so that no file the run opens later can take one of those numbers
// and receive what is meant for a standard stream. Must come before any other open.
// Gives which were closed.
ClosedStreams fill_closed_standard_streams();

// Writes all of `bytes` to standard error, going on after interruptions; a stream that
// refuses (closed, full, gone) loses the rest, and nothing is reported. Takes no memory.
void write_to_standard_error(std::string_view bytes);

// How a write that may wait for room ended.
enum class StreamWrite {
  whole,    // every byte went out, or the stream refused them (closed, full, gone)
  gave_up,  // `give_up` said so while the write waited for room; the rest was dropped
};

// Writes all of `bytes` to standard error, waiting as long as the stream takes nothing
// (a pipe that nobody reads yet, a terminal whose output is stopped), unless `give_up`
// says so before the write begins. A break that comes during the write ends the wait: on a
// POSIX host it ends the process by its signal there (see BreakSignalHandler); on a host
// with no death by a signal the write gives up (StreamWrite::gave_up). A stream that refuses loses
// the rest, and nothing is reported. Not to be called from a signal handler.
[[nodiscard]] StreamWrite write_to_standard_error(std::string_view bytes,
                                                  const std::function<bool()>& give_up);

// Writes all of `bytes`, a text of lines each ended by LF, to standard output, the lines
// ended as the host's text files end them (CR LF on Windows). Nothing when every byte
// was taken; else why not, in the host's words (such as "No space left on device").
[[nodiscard]] std::optional<std::string> write_to_standard_output(std::string_view bytes);

// The host's words for a standard stream that was closed at the start ("Bad file
// descriptor"): what writing to it would have answered.
std::string closed_stream_words();

}  // namespace squash::platform
