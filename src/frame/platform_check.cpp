/*
 * Translates a failed platform status into a run error through the error tables and throws it with
 * the caller's location; a successful status passes through silently.
 */
#include "frame/platform_check.hpp"

#include "frame/error_tables.hpp"

namespace squash::frame {

RunErrorNumber run_error_for(const platform::Status& status) {
  if (status.device) {
    return run_error_for_device_code(*status.device);
  }
  return run_error_for_platform_code(status.code);
}

void check_call(const platform::Status& status, Location location) {
  if (!status.ok()) {
    raise_run_error(run_error_for(status), location);
  }
}

}  // namespace squash::frame
