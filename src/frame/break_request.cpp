/*
 * Turns a pending break request into a thrown RunBreak, at points the caller chooses.
 */
#include "frame/break_request.hpp"

#include "output/console.hpp"

namespace squash::frame {

void break_point(BreakRequest& request, output::Console& console) {
  if (!request.pending()) {
    return;
  }
  const int cause = request.take();
  // Typed-ahead input is dropped before the throw, since nothing after it runs here.
  console.discard_typeahead();
  throw RunBreak{cause};
}

}  // namespace squash::frame
