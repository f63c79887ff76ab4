#pragma once
// The process's standard streams, for the console where there is no terminal.

#include <string_view>

namespace squash::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (for reading on 0, for
// writing on 1 and 2), so that no file the run opens later can take one of those numbers
// and receive what is meant for a standard stream. Must come before any other open.
void fill_closed_standard_streams();

// Writes all of `bytes` to descriptor `fd`, going on after interruptions; a descriptor
// that refuses (closed, full, gone) loses the rest and nothing is reported.
void write_whole(int fd, std::string_view bytes);

// write_whole to standard error.
void write_to_standard_error(std::string_view bytes);

// write_whole to standard output.
void write_to_standard_output(std::string_view bytes);

}  // namespace squash::platform
