#pragma once
// The process's standard streams, for the console where there is no terminal.

#include <string_view>

namespace squash::platform {

// Writes all of `bytes` to standard error, as far as it will take them; a stream that
// refuses (closed, full) loses the rest and nothing is reported.
void write_to_standard_error(std::string_view bytes);

}  // namespace squash::platform
