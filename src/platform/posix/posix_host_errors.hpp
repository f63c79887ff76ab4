#pragma once
// Turns the host's error numbers into the platform's codes. The only place that
// knows about errno values; nothing outside the platform layer sees one.

#include "platform/file_system.hpp"
#include "platform/seam_call.hpp"

namespace squash::platform {

// The status that a failed host call with error number `host_error` stands for, met in
// the seam's call `call` (a device fault reads differently by call).
// Never gives an ok status.
Status status_from_host_error(int host_error, SeamCall call);

// True when `host_error` means the disk is full (or the file may grow no further):
// a write that meets it reports the bytes accepted so far instead of a refusal.
bool is_disk_full(int host_error);

}  // namespace squash::platform
