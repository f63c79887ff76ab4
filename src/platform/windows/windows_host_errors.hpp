#pragma once
// Turns Win32 error codes into the platform's codes. The only place that knows about
// them; nothing outside the Windows host layer sees one.

#include <cstdint>

#include "platform/file_system.hpp"
#include "platform/seam_call.hpp"

namespace squash::platform {

// The status that a failed call with Win32 code `code` stands for, met in the seam's call
// `call` (a device fault reads differently by call), with the host's own words for it.
// Never gives an ok status.
Status status_from_win32_error(std::uint32_t code, SeamCall call);

// True when `code` means the disk is full: a write that meets it reports the bytes
// accepted so far instead of a refusal.
bool is_win32_disk_full(std::uint32_t code);

// The host's words for `code` ("Access is denied"), without the closing full stop; text
// of the process's whole life. Takes no memory after the first time a code is asked for.
const char* win32_words(std::uint32_t code);

}  // namespace squash::platform
