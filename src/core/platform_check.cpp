/*
 * Turns a platform status into an exception: a break when a signal ends the run, otherwise a run
 * error from the device or the platform table.
 */
#include "core/platform_check.hpp"

#include "core/break_request.hpp"

#include "core/error_tables.hpp"

namespace squash::core {

RunErrorNumber run_error_for(const platform::Status& status) {
  if (status.device) {
    return run_error_for_device_code(*status.device);
  }
  return run_error_for_platform_code(status.code);
}

void check_call(const platform::Status& status, Step step) {
  // Tested first, so a signal wins over an error in the same status.
  if (status.ends_by_signal != 0) {
    throw RunBreak{status.ends_by_signal};
  }
  if (!status.ok()) {
    throw RunError{run_error_for(status), step, status.words, -1, status.for_want_of_access};
  }
}

}  // namespace squash::core
