#pragma once
// The one check that follows every platform file call.

#include "core/run_error.hpp"
#include "platform/file_system.hpp"

namespace squash::core {

// The run error that a failed call stands for: a device error reported during the
// call first, then the call's own refusal. Only for statuses that are not ok.
RunErrorNumber run_error_for(const platform::Status& status);

// Raises the call's run error at `step` unless the call succeeded; a call that ends the
// run by a signal (see Status::ends_by_signal) ends it as a break by that signal instead
// (throws RunBreak).
void check_call(const platform::Status& status, Step step);

// The call's value; raises its run error at `step` unless it succeeded.
template <class T>
T checked(const platform::Result<T>& result, Step step) {
  check_call(result.status, step);
  return result.value();
}

}  // namespace squash::core
