/*
 * Opens a file by trying each access in turn, then holds the new handle in a guard that closes it
 * on the way out. Checks made through the guard throw at the step it was given, so a failing open
 * unwinds through the destructor unless keep() came first.
 */
#include "core/channel_open.hpp"

#include "core/platform_check.hpp"

namespace squash::core {

OpeningHandle::~OpeningHandle() {
  if (!kept_) {
    // Nothing was written through it: its answer changes nothing.
    static_cast<void>(files_.close(handle_));
  }
}

void OpeningHandle::check(const platform::Status& status) const {
  check_call(status, step_);
}

void OpeningHandle::fail(RunErrorNumber number, const char* reason) const {
  raise_run_error(number, step_, reason);
}

platform::Handle OpeningHandle::keep() {
  kept_ = true;
  return handle_;
}

OpeningHandle open_or_create(platform::FileSystem& files, const std::string& name,
                             std::span<const platform::Access> accesses, Step step) {
  // Raised as it stands when `accesses` is empty.
  platform::Status last_refusal = platform::Status::refusal(platform::ErrorCode::unlisted);
  for (const platform::Access access : accesses) {
    const auto opened = files.open_existing(name, access);
    if (opened.status.ok()) {
      // Built directly in the caller's object: the class can't be copied, so no second guard
      // closes the same handle.
      return OpeningHandle(files, opened.value(), step);
    }
    // A missing file ends the tries; other refusals move on to the next access.
    if (opened.status.not_found()) {
      return OpeningHandle(files, checked(files.create(name), step), step);
    }
    last_refusal = opened.status;
  }
  check_call(last_refusal, step);
  raise_run_error(run_error_for(last_refusal), step, last_refusal.words);
}

}  // namespace squash::core
