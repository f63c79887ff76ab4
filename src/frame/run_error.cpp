/*
 * Raises a run error by throwing it as a RunError.
 */
#include "frame/run_error.hpp"

namespace squash::frame {

void raise_run_error(RunErrorNumber number, Location location) {
  throw RunError{number, location};
}

}  // namespace squash::frame
