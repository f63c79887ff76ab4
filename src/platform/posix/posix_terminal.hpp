#pragma once
// The process's controlling terminal on a POSIX host: opened for the console at start-up,
// taken over for the run, handed back when the process stops, and taken over again when
// it is continued in the foreground. The signals that stop, continue or resize are held
// and acted on in the main flow, where the run draws or waits (posix_terminal_signals).

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/posix_terminal_charset.hpp"
#include "platform/posix/posix_terminal_signals.hpp"
#include "platform/posix/posix_terminal_state.hpp"
#include "platform/posix/posix_unique_fd.hpp"
#include "platform/terminal.hpp"

namespace squash::platform {

class PosixTerminal final : public Terminal, public JobControl {
 public:
  // The process's controlling terminal when standard error is that terminal and the
  // process is its foreground job; nothing otherwise (no terminal at all, a session of
  // its own as under cron, a service manager or setsid, standard error sent elsewhere,
  // or a job started in the background).
  static std::unique_ptr<PosixTerminal> open_controlling();

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;
  // Hands the terminal back if it is still taken over, then stops watching the signals.
  ~PosixTerminal() override;

  TerminalSize size() const override;
  void watch_signals(bool (*pending)()) override;
  void unwatch_signals() override;
  void set_run_modes() override;
  std::optional<TerminalCursor> ask_cursor() override;
  void restore_modes() override;
  void take_over_screen() override;
  void move_to(TerminalCursor at) override;
  void put_text(std::string_view glyphs) override;
  int cells_of(char32_t character) const override;
  void line_down() override;
  void show_cursor() override;
  [[nodiscard]] Sent flush(Wait wait) override;
  void set_hand_back(const HandBack& hand_back) override;
  bool in_foreground() const override { return foreground(); }
  void discard_input() override;
  Reclaim reclaim() override;

 private:
  explicit PosixTerminal(UniqueFd fd);

  // Takes the terminal over: notes its modes and sets the run's; `again`, after a stop,
  // also takes the screen over at once, as take_over_screen does.
  void take_over(bool again);
  // Gives the terminal its modes found back, then sends what it takes at once of `bytes`,
  // when `put_back` (taken over, in the foreground); notes the hand-back for the rescue
  // in every case.
  void give_back(bool put_back, std::string_view bytes);
  // Acts on what the terminal's signals told since the last look: a stop hands the
  // terminal back and stops the process; a continue in the foreground takes it over
  // again, unless a break waits; a resize is noted for the next reclaim.
  void act_on_signals();
  bool break_pending() const { return break_pending_ != nullptr && break_pending_(); }
  // Whether the process is the terminal's foreground job.
  bool foreground() const;
  // Sends `bytes` while the process is the terminal's foreground job, as flush says.
  Sent send(std::string_view bytes, Wait wait);
  // Does the operations gathered as far as the terminal takes them at once, while it is
  // taken over and this process is its foreground job; drops them otherwise. Nothing
  // while a flush sends them.
  void send_gathered();
  // Waits until the terminal takes output, a break comes or a terminal signal does; then
  // acts on the signals. True when a break waits to end the run.
  bool wait_for_room();

  UniqueFd fd_;  // a description of the process's own, so that it may be non-blocking
  pid_t group_;  // the process's group, which the run never changes
  std::optional<TerminalSignals> signals_;
  bool (*break_pending_)() = nullptr;
  termios found_{};        // the modes found when the terminal was taken over
  TerminalState state_;    // who holds it, what is stale, the cursor question
  std::string queued_;     // the operations gathered for the next flush, as bytes
  bool sending_ = false;   // a flush is sending queued_
  std::string hand_back_;  // the bytes that hand it back where the console stands
  TerminalCharset charset_;
};

}  // namespace squash::platform
