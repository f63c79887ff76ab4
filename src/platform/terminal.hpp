#pragma once
// The terminal as the console uses it during a run.

#include <string_view>

namespace squash::platform {

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  virtual ~Terminal() = default;

  // Sends `bytes` to the terminal whole and at once. Never fails: a terminal that has
  // gone away takes nothing, and nothing is reported.
  virtual void send(std::string_view bytes) = 0;

  // Throws away the keys typed but not yet read. Never fails.
  virtual void discard_input() = 0;
};

}  // namespace squash::platform
