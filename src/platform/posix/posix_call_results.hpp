#pragma once
// The answers of the POSIX home's failed calls, shared by its files: a call's value with
// a status that is not ok.

#include <cerrno>

#include "platform/file_system.hpp"
#include "platform/posix/posix_host_errors.hpp"

namespace squash::platform::posix {

// A failed call's result, its value unset.
template <class T>
Result<T> failed(Status status) {
  return Result<T>{T{}, status};
}

// The failed result of the host call `call` that just set errno.
template <class T>
Result<T> host_failed(SeamCall call) {
  return failed<T>(status_from_host_error(errno, call));
}

// The result of a call on a handle that is not open.
template <class T>
Result<T> not_open() {
  return failed<T>(Status::refusal(ErrorCode::invalid_handle));
}

}  // namespace squash::platform::posix
