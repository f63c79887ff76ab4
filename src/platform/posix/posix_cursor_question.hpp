#pragma once
// The question a terminal is asked where its cursor stands, and its answer.

#include <signal.h>

#include <functional>
#include <optional>

#include "platform/terminal.hpp"

namespace squash::platform {

struct CursorAnswer {
  std::optional<TerminalCursor> cursor;  // none when no answer came within the wait
  bool cut_short = false;                // the wait ended for a signal's sake
};

// Asks the terminal at `fd` where its cursor stands and waits up to
// CURSOR_ANSWER_TIMEOUT for the answer, with every typed byte read as it comes; keys typed
// meanwhile go back to the queue, and the modes are as before. During the wait the
// signals that `waiting_mask` lets in come in (none when it is null), and `after_signal`
// is called; when it says so, the wait ends there (`cut_short`), and the modes are left
// as they then are (a stop has handed the terminal back, a continue taken it again).
CursorAnswer ask_where_the_cursor_stands(int fd, const sigset_t* waiting_mask,
                                         const std::function<bool()>& after_signal);

// Takes an answer that came after the wait out of the keys typed at the terminal `fd`,
// where the shell would take it for typing; the rest stay queued.
void take_late_answer_out(int fd);

}  // namespace squash::platform
