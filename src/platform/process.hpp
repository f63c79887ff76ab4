#pragma once
// Process-wide settings of the host that the run depends on.

namespace squash::platform {

// A file-size limit then shows as a full disk (a short write) instead of killing the
// process.
void ignore_file_size_signal();

}  // namespace squash::platform
