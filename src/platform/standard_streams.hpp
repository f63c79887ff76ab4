#pragma once
// The process's standard streams, for the console where there is no terminal.

#include <string_view>

namespace squash::platform {

// Writes all of `bytes` to descriptor `fd`, going on after interruptions; a descriptor
// that refuses (closed, full, gone) loses the rest and nothing is reported.
void write_whole(int fd, std::string_view bytes);

// write_whole to standard error.
void write_to_standard_error(std::string_view bytes);

}  // namespace squash::platform
