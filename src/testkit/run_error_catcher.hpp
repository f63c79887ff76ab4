#pragma once
// Test helpers for code that ends the run with a run error.

#include <optional>
#include <ostream>

#include "core/run_error.hpp"

namespace squash::core {

// How a test shows a run error; found with the run error's own namespace.
inline void PrintTo(const RunError& error, std::ostream* out) {
  *out << "run error " << int{error.number} << " at " << error.step;
}

}  // namespace squash::core

namespace squash::testkit {

using core::RunError;

// The run error that `action` raised, or nothing when it returned.
template <class Action>
std::optional<RunError> run_error_of(Action&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace squash::testkit
