#pragma once
// The break request: recorded at any moment, acted on only at a break point.

#include <csignal>

namespace squash::core {

class BreakRequest {
 public:
  // Records a request; `cause` is the signal number that stands for the break key.
  // Safe to call from a signal handler. A request already pending keeps its cause.
  void set(int cause) noexcept {
    if (cause_ == 0) {
      cause_ = cause;
    }
  }
  bool pending() const noexcept { return cause_ != 0; }
  // Clears the request and gives its cause (0 when none was pending).
  int take() noexcept {
    const int cause = cause_;
    cause_ = 0;
    return cause;
  }

 private:
  volatile std::sig_atomic_t cause_ = 0;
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
