#pragma once
// Waiting for what another process or the host does in its own time: a condition looked
// at again and again, up to a generous while, so that a slow machine is no failure and a
// hung one ends the test.

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "testkit/temp_dir.hpp"

namespace squash::testkit {

// How long a test waits for anything before it counts as never.
inline constexpr std::chrono::seconds PATIENCE{30};

// Waits until `ready` says so, looking again after every `pause`; false after PATIENCE.
inline bool wait_until(const std::function<bool()>& ready,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Waits until `path` exists and is not empty; false after PATIENCE.
inline bool wait_for_file(const std::filesystem::path& path) {
  return wait_until([&path] { return !read_file(path).value_or("").empty(); });
}

}  // namespace squash::testkit
