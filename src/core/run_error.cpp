/*
 * Throws the RunError by value; its remaining fields keep their defaults.
 */
#include "core/run_error.hpp"

namespace squash::core {

void raise_run_error(RunErrorNumber number, Step step, const char* reason) {
  throw RunError{number, step, reason};
}

}  // namespace squash::core
