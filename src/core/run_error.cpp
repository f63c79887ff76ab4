#include "core/run_error.hpp"

namespace squash::core {

void raise_run_error(RunErrorNumber number, Step step) {
  throw RunError{number, step};
}

}  // namespace squash::core
