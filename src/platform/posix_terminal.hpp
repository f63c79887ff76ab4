#pragma once
// The process's controlling terminal on the host: opened for the console at start-up,
// taken over for the run, handed back when the process stops or is ended by a signal,
// and taken over again when it is continued in the foreground.

#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/terminal.hpp"
#include "platform/unique_fd.hpp"

namespace squash::platform {

struct TerminalSize {
  int rows = 0;     // 0 when the terminal does not say
  int columns = 0;  // 0 when the terminal does not say
};

// How long the terminal has to say where its cursor stands.
inline constexpr std::chrono::milliseconds CURSOR_ANSWER_TIMEOUT{300};

class PosixTerminal final : public Terminal {
 public:
  // The process's controlling terminal when standard error is that terminal and the
  // process is its foreground job; nothing otherwise (no terminal at all, a session of
  // its own as under cron, a service manager or setsid, standard error sent elsewhere,
  // or a job started in the background).
  static std::unique_ptr<PosixTerminal> open_controlling();

  // Hands the terminal back if it is still taken over.
  ~PosixTerminal() override;

  // The size the terminal reports; zeros where it reports none.
  TerminalSize size() const;

  // Asks the terminal where its cursor stands and waits up to `timeout` for the answer.
  // Nothing when no answer came. Keys typed meanwhile are put back in the input queue
  // where the host allows it. The terminal's modes are as before when this returns.
  std::optional<TerminalCursor> ask_cursor(std::chrono::milliseconds timeout);

  // Takes the terminal over with the modes of the run: typed keys are not echoed and stay
  // queued for whatever reads the terminal next, and the interrupt key does not throw
  // away output already sent, so the screen stays whole when it is pressed. The modes
  // found are put back by restore_modes, by a stop, or by the destructor.
  void set_run_modes();

  // Puts back the modes found when the terminal was taken over, if it still is (after a
  // stop it was handed back already, and the shell owns it).
  void restore_modes();

  bool send(std::string_view bytes) override;
  void discard_input() override;
  Reclaim reclaim() override;
  void set_hand_off(std::string_view hand_back, std::string_view take_over) override;

 private:
  explicit PosixTerminal(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

// While it lives, the signals that stop the process (Ctrl+Z, and terminal input or output
// from the background) first hand the terminal back as the end of a run does, then stop
// it; continued in the foreground, the process takes the terminal over again at once,
// unless `break_pending` says the run is about to end. Every other signal whose default
// ends the process hands the terminal back, then takes its default effect (a core where
// the limits allow one). Only async-signal-safe calls are made in the handlers.
class TerminalSignals {
 public:
  explicit TerminalSignals(bool (*break_pending)());
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  // Puts back the handling found.
  ~TerminalSignals();
};

}  // namespace squash::platform
