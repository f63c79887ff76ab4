#pragma once
// The process's controlling terminal on a POSIX host: opened for the console at start-up,
// taken over for the run, handed back when the process stops or is ended by a signal,
// and taken over again when it is continued in the foreground.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/posix_unique_fd.hpp"
#include "platform/terminal.hpp"

namespace squash::platform {

// While it lives, the signals that stop the process (Ctrl+Z, and terminal input or output
// from the background) first hand the terminal back as the end of a run does, then stop
// it; continued in the foreground, the process takes the terminal over again at once,
// unless `break_pending` says the run is about to end. Every other signal whose default
// ends the process hands the terminal back, then takes its default effect (a core where
// the limits allow one). A resize is noted for the next reclaim. Only async-signal-safe
// calls are made in the handlers.
class TerminalSignals {
 public:
  explicit TerminalSignals(bool (*break_pending)());
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;
  // Puts back the handling found.
  ~TerminalSignals();
};

class PosixTerminal final : public Terminal {
 public:
  // The process's controlling terminal when standard error is that terminal and the
  // process is its foreground job; nothing otherwise (no terminal at all, a session of
  // its own as under cron, a service manager or setsid, standard error sent elsewhere,
  // or a job started in the background).
  static std::unique_ptr<PosixTerminal> open_controlling();

  // Hands the terminal back if it is still taken over, then stops watching the signals.
  ~PosixTerminal() override;

  TerminalSize size() const override;
  void watch_signals(bool (*break_pending)()) override;
  void unwatch_signals() override;
  void set_run_modes() override;
  std::optional<TerminalCursor> ask_cursor() override;
  void restore_modes() override;
  [[nodiscard]] Sent send(std::string_view bytes, Wait wait) override;
  void discard_input() override;
  Reclaim reclaim() override;
  void set_hand_off(std::string_view hand_back, std::string_view take_over,
                    std::string_view show) override;

 private:
  explicit PosixTerminal(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;  // a description of the process's own, so that it may be non-blocking
  std::optional<TerminalSignals> signals_;
  bool answers_ = true;       // whether the terminal answered the cursor question
  bool answer_late_ = false;  // an answer may come after the wait, into the typed keys
};

}  // namespace squash::platform
