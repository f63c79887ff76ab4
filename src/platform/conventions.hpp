#pragma once
// The host's conventions that the program's messages and help follow.

namespace squash::platform {

// The family of systems the program runs on, whose users read names, breaks and help
// texts each in their own way: POSIX (names quoted as a shell reads them back, signals,
// man pages) or Windows (names as cmd shows them, Ctrl+C and the console's close, a
// README beside the program).
enum class HostFamily : unsigned char { posix, windows };

// This host's family.
HostFamily host_family();

}  // namespace squash::platform
