/*
 * Polls cheaply: a plain load, and the clearing exchange when something is pending.
 */
#include "core/break_request.hpp"

namespace squash::core {

void break_point(BreakRequest& request) {
  if (!request.pending()) {
    return;
  }
  const int cause = request.take();
  throw RunBreak{cause};
}

}  // namespace squash::core
