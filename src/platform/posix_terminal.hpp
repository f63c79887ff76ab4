#pragma once
// The process's controlling terminal on the host: opened for the console at start-up,
// its modes put back when it is closed.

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

struct TerminalCursor {
  int row;     // from 1
  int column;  // from 1
};

class PosixTerminal final : public Terminal {
 public:
  // The process's controlling terminal; nothing when it has none (no terminal at all, or
  // a session of its own, as under cron, a service manager or setsid), or when the
  // process runs in the background of it.
  static std::unique_ptr<PosixTerminal> open_controlling();

  // Puts back the modes found at the first set_run_modes, if it was made.
  ~PosixTerminal() override;

  // The size the terminal reports; zeros where it reports none.
  TerminalSize size() const;

  // Asks the terminal where its cursor stands and waits up to `timeout` for the answer.
  // Nothing when no answer came. Keys typed meanwhile are put back in the input queue
  // where the host allows it. The terminal's modes are as before when this returns.
  std::optional<TerminalCursor> ask_cursor(std::chrono::milliseconds timeout);

  // The modes of the run: typed keys are not echoed and stay queued for whatever reads
  // the terminal next, and the interrupt key does not throw away output already sent, so
  // the screen stays whole when it is pressed. The modes found are put back by
  // restore_modes or the destructor.
  void set_run_modes();

  // Puts back the modes found at set_run_modes. Nothing if it was not made.
  void restore_modes();

  void send(std::string_view bytes) override;
  void discard_input() override;

 private:
  explicit PosixTerminal(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  std::optional<termios> saved_;
};

}  // namespace squash::platform
