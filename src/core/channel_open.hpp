#pragma once
// Opening a channel: the one way both files are opened, and the handle of an open that
// has not become a channel's yet.

#include <span>
#include <string>

#include "core/run_error.hpp"
#include "platform/file_system.hpp"

namespace squash::core {

// A handle just opened or created that is not yet a channel's. A step of the open that
// fails raises its run error, and the handle is closed again as the error leaves;
// keep() hands it over to the channel.
class OpeningHandle {
 public:
  OpeningHandle(platform::FileSystem& files, platform::Handle handle, Step step)
      : files_(files), handle_(handle), step_(step) {}
  OpeningHandle(const OpeningHandle&) = delete;
  OpeningHandle& operator=(const OpeningHandle&) = delete;
  ~OpeningHandle();

  platform::Handle handle() const { return handle_; }

  // Raises the run error of `status` at the open's step unless it is ok.
  void check(const platform::Status& status) const;

  // The value of a call on the handle; raises its run error unless it succeeded.
  template <class T>
  T checked(const platform::Result<T>& result) const {
    check(result.status);
    return result.value();
  }

  // Raises run error `number` at the open's step, for `reason`.
  [[noreturn]] void fail(RunErrorNumber number, const char* reason = nullptr) const;

  // The handle, which the channel owns from now on.
  platform::Handle keep();

 private:
  platform::FileSystem& files_;
  platform::Handle handle_;
  Step step_;
  bool kept_ = false;
};

// Opens the existing file `name` by the first of `accesses` the platform grants, or
// creates it empty when it does not exist (as any of the tries may find). When every
// access is refused, raises the last refusal's run error at `step`.
OpeningHandle open_or_create(platform::FileSystem& files, const std::string& name,
                             std::span<const platform::Access> accesses, Step step);

}  // namespace squash::core
