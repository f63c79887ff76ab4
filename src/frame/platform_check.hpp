#pragma once
// The one check that follows every platform file call.

#include "frame/run_error.hpp"
#include "platform/file_system.hpp"

namespace squash::frame {

// The run error that a failed call stands for: a device error reported during the
// call first, then the call's own refusal. Only for statuses that are not ok.
RunErrorNumber run_error_for(const platform::Status& status);

// Raises the call's run error at `location` unless the call succeeded.
void check_call(const platform::Status& status, Location location);

// The call's value; raises its run error at `location` unless it succeeded.
template <class T>
T checked(const platform::Result<T>& result, Location location) {
  check_call(result.status, location);
  return result.value;
}

}  // namespace squash::frame
