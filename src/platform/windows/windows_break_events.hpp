#pragma once
// Between the console's break handler and the standard streams of the Windows host.

namespace squash::platform {

// For the console's break handler, on the handler's own thread: cuts short a
// write_to_standard_error that is under way on the main thread, which then gives
// StreamWrite::gave_up; returns at once when none is, and once it has ended otherwise.
void cut_write_to_standard_error_from_handler();

}  // namespace squash::platform
