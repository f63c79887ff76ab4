#pragma once
// The POSIX signals that stand for the break key, and what the rest of the POSIX host
// needs of their handling: a descriptor to wait on, and writes that a break ends.

#include <signal.h>

#include <csignal>

namespace squash::platform {

// The terminal's interrupt key, a request to terminate, and the terminal hanging up.
inline constexpr int BREAK_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The break signals as a set: held around the look at a pending break that comes before a
// wait, and let in by the wait itself (pselect), so that none can come in between.
sigset_t break_signal_set();

// Whether a break waits to end the run, as the BreakSignalHandler's owner says.
bool break_is_pending();

// The signal by which a write that met a reader that has gone (EPIPE) ends the run: the
// break's, when one was asked already (the reader may have gone for it); SIGPIPE, when it
// had its default as the process started; 0 when it was ignored then (the write is then
// a run error).
int signal_for_broken_pipe();

// While one lives, a write that may wait on a stream nobody empties (standard error, or
// standard output under -o -) is under way: a break ends the process at once by its
// signal, the terminal's modes put back and the keys typed ahead thrown away first,
// whether it was pending as the write began or comes during it. The bytes already
// written stay where they went.
class WriteEndedByBreak {
 public:
  WriteEndedByBreak();
  WriteEndedByBreak(const WriteEndedByBreak&) = delete;
  WriteEndedByBreak& operator=(const WriteEndedByBreak&) = delete;
  ~WriteEndedByBreak();
};

}  // namespace squash::platform
