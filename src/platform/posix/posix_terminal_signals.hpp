#pragma once
// The signals that concern the terminal during a run on it, in the main flow: the stops
// (Ctrl+Z, and terminal input or output from the background), the continue and the resize
// are held for the whole run, their handlers only note that they came, and the run looks
// at them where it draws or waits anyway. The signals whose default ends the process keep
// one small handler that puts the terminal back before the signal has its effect.

#include <signal.h>

namespace squash::platform {

// What the terminal's signals told since they were last looked at.
struct TerminalNews {
  int stop = 0;            // the stop signal that came, 0 when none did
  bool continued = false;  // the process was continued
  bool resized = false;    // the window changed its size
};

// While it lives, the terminal's signals are held and noted, and a signal whose default
// ends the process puts the terminal back first (rescue_terminal), then has its effect (a
// core where the limits allow one). A signal ignored when the process started stays
// ignored. One lives at a time.
class TerminalSignals {
 public:
  TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  // Puts back the handling and the mask found; a signal held meanwhile then arrives.
  ~TerminalSignals();

  // The signal mask for a wait in which the terminal's signals come in (and are noted),
  // ending the wait.
  const sigset_t& waiting_mask() const { return waiting_; }

  // What came since the last look, cleared. A signal held meanwhile is let in first: the
  // mask changes twice then, and never when none is pending.
  TerminalNews take_news();

  // Stops the process as `signal` does by default, and returns once it is continued.
  void stop_by(int signal);

 private:
  sigset_t held_{};     // the terminal's signals
  sigset_t found_{};    // the mask found
  sigset_t waiting_{};  // the mask found, with the terminal's signals let in
};

}  // namespace squash::platform
