#pragma once
// The break request: recorded at any moment, acted on only at a break point.

#include <atomic>

namespace squash::core {

class BreakRequest {
 public:
  // Records a request; `cause` is the signal number that stands for the break key.
  // Safe to call from a signal handler and from another thread (the host's console
  // handler runs on one of its own). A request already pending keeps its cause.
  void set(int cause) noexcept {
    int none = 0;
    cause_.compare_exchange_strong(none, cause);
  }
  bool pending() const noexcept { return cause_.load() != 0; }
  // The cause of the request pending, 0 when none is. Safe in a signal handler.
  int cause() const noexcept { return cause_.load(); }
  // Clears the request and gives its cause (0 when none was pending).
  int take() noexcept { return cause_.exchange(0); }

 private:
  // Lock-free, so that a signal handler may touch it.
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> cause_ = 0;
};

// The run ended by a break; carries the request's cause. Only the frame catches it.
struct RunBreak {
  int cause;
};

// A break point: when a break is pending, clears it and ends the run quietly (throws
// RunBreak). Otherwise nothing. Whoever catches the break throws away the keys typed
// ahead, at once.
void break_point(BreakRequest& request);

}  // namespace squash::core
