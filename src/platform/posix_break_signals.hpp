#pragma once
// The POSIX signals that stand for the break key.

#include <csignal>

namespace squash::platform {

// The terminal's interrupt key, a request to terminate, and the terminal hanging up.
inline constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace squash::platform
