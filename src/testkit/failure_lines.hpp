#pragma once
// What the program writes to standard error, on any host, when a run error stops it.

#include <string>

#include "app/failure_message.hpp"
#include "core/run_error.hpp"

namespace squash::testkit {

// What the program writes to standard error, without a terminal, when run error `number`
// stops it at `step`: after an empty line, the line `explanation` ("squash: NAME:
// REASON"), then the message on a line of its own.
inline std::string failure_lines(core::RunErrorNumber number, core::Step step,
                                 const std::string& explanation) {
  return "\n" + explanation + "\n" + app::failure_message_text(number, step) + "\n";
}

}  // namespace squash::testkit
