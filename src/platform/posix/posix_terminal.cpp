#include "platform/posix/posix_terminal.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/posix_break_signals.hpp"
#include "platform/posix/posix_cursor_question.hpp"
#include "platform/posix/posix_terminal_encoding.hpp"
#include "platform/posix/posix_terminal_modes.hpp"
#include "platform/posix/posix_terminal_rescue.hpp"

namespace squash::platform {
namespace {

// Room for the bytes that hand the terminal back: a cursor move, a scroll and a mode
// change at most; and for what a draw sends, a few dozen bytes a line.
constexpr std::size_t HAND_OFF_BYTES = 64;
constexpr std::size_t QUEUE_BYTES = 4096;

// Whether descriptor `fd` is the process's controlling terminal.
bool is_controlling_terminal(int fd) {
  return ::isatty(fd) != 0 && ::tcgetsid(fd) == ::getsid(0);
}

}  // namespace

std::unique_ptr<PosixTerminal> PosixTerminal::open_controlling() {
  // Non-blocking, so that a terminal that takes no output never holds the run in a write
  // it cannot give up: the description is this process's own.
  UniqueFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!fd || ::isatty(fd.get()) == 0) {
    return nullptr;
  }
  // The console goes where standard error goes: a user who sends it elsewhere gets the
  // plain lines there.
  if (!is_controlling_terminal(STDERR_FILENO)) {
    return nullptr;
  }
  // A job started in the background does not take the terminal over: its questions and
  // mode changes would stop it until it is brought to the foreground.
  if (!is_foreground(fd.get())) {
    return nullptr;
  }
  return std::unique_ptr<PosixTerminal>(new PosixTerminal(std::move(fd)));
}

PosixTerminal::PosixTerminal(UniqueFd fd) : fd_(std::move(fd)), group_(::getpgrp()) {
  // Taken once: nothing the terminal does later needs memory.
  hand_back_.reserve(HAND_OFF_BYTES);
  queued_.reserve(QUEUE_BYTES);
  append_hand_back(hand_back_, HandBack{});
}

PosixTerminal::~PosixTerminal() {
  restore_modes();
  unwatch_signals();
}

TerminalSize PosixTerminal::size() const {
  winsize size{};
  if (::ioctl(fd_.get(), TIOCGWINSZ, &size) != 0) {
    return {};
  }
  return {size.ws_row, size.ws_col};
}

void PosixTerminal::watch_signals(bool (*pending)()) {
  break_pending_ = pending;
  if (!signals_) {
    signals_.emplace();
  }
}

void PosixTerminal::unwatch_signals() {
  signals_.reset();
  break_pending_ = nullptr;
}

void PosixTerminal::take_over(bool again) {
  if (::tcgetattr(fd_.get(), &found_) != 0) {
    return;
  }
  rescue_taken_over(fd_.get(), found_);
  const termios run = run_modes_of(found_);
  ::tcsetattr(fd_.get(), TCSANOW, &run);
  if (again) {
    write_at_once(fd_.get(), TAKE_OVER_SCREEN);
  }
  took_over(state_);
}

void PosixTerminal::give_back(bool put_back, std::string_view bytes) {
  if (put_back) {
    ::tcsetattr(fd_.get(), TCSANOW, &found_);
    write_at_once(fd_.get(), bytes);
  }
  rescue_handed_back();
}

void PosixTerminal::act_on_signals() {
  if (!signals_) {
    return;
  }
  for (TerminalNews news = signals_->take_news(); news.stop != 0 || news.continued || news.resized;
       news = signals_->take_news()) {
    if (news.resized) {
      was_resized(state_);
    }
    if (news.stop != 0) {
      if (is_taken(state_)) {
        // What was drawn before the stop is on the screen the shell gets.
        send_gathered();
      }
      if (stopped(state_)) {
        give_back(foreground(), hand_back_);
        // Until the console draws again, the cursor stands wherever the shell leaves it.
        set_hand_back(HandBack{});
      }
      signals_->stop_by(news.stop);
      news.continued = true;
    }
    // Continued in the foreground: taken over again, unless the run is about to end.
    if (news.continued && continued(state_, break_pending()) && foreground()) {
      take_over(true);
    }
  }
}

void PosixTerminal::set_run_modes() {
  take_over(false);
}

std::optional<TerminalCursor> PosixTerminal::ask_cursor() {
  if (!may_ask(state_)) {
    return std::nullopt;
  }
  // The answer tells where the cursor stands after what was drawn.
  send_gathered();
  const int stops = state_.stops;
  const CursorAnswer answer = ask_where_the_cursor_stands(
      fd_.get(), signals_ ? &signals_->waiting_mask() : nullptr, [this, stops] {
        act_on_signals();
        return state_.stops != stops;
      });
  if (answer.cut_short) {
    // A stop came during the wait: the terminal was handed back, and is asked again when
    // the run draws next.
    question_cut_short(state_);
    return std::nullopt;
  }
  if (!answer.cursor) {
    question_unanswered(state_);
  }
  return answer.cursor;
}

void PosixTerminal::restore_modes() {
  // An answer that came after the wait sits among the typed keys, where the shell would
  // take it for typing: it is taken out, and the rest put back.
  const GiveBack back = gave_back(state_, is_taken(state_) && foreground());
  if (back.take_late_answer_out) {
    take_late_answer_out(fd_.get());
  }
  give_back(back.put_modes_back, {});  // the painter has handed the cursor back already
}

bool PosixTerminal::foreground() const {
  return ::tcgetpgrp(fd_.get()) == group_;
}

bool PosixTerminal::wait_for_room() {
  // The break signals are held from the look at a pending break to the wait, which lets
  // them in: one that comes in between ends the wait at once.
  const sigset_t breaks = break_signal_set();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &breaks, &before);
  const bool ending = break_pending();
  if (!ending) {
    sigset_t during = signals_ ? signals_->waiting_mask() : before;
    for (const int signal : BREAK_SIGNALS) {
      sigdelset(&during, signal);
    }
    // select(2), since poll(2) does not serve terminals on every POSIX host (macOS).
    fd_set room;
    FD_ZERO(&room);
    FD_SET(fd_.get(), &room);
    ::pselect(fd_.get() + 1, nullptr, &room, nullptr, nullptr, &during);
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  act_on_signals();
  return ending || break_pending();
}

void PosixTerminal::take_over_screen() {
  queued_ += TAKE_OVER_SCREEN;
}

void PosixTerminal::move_to(TerminalCursor at) {
  append_move(queued_, at);
}

void PosixTerminal::put_text(std::string_view glyphs) {
  charset_.append_shown(queued_, glyphs);
}

int PosixTerminal::cells_of(char32_t character) const {
  return charset_.cells_of(character);
}

void PosixTerminal::line_down() {
  queued_ += LINE_DOWN;
}

void PosixTerminal::show_cursor() {
  queued_ += SHOW_CURSOR;
}

Sent PosixTerminal::flush(Wait wait) {
  sending_ = true;
  const Sent sent = send(queued_, wait);
  sending_ = false;
  queued_.clear();
  return sent;
}

void PosixTerminal::send_gathered() {
  if (sending_ || queued_.empty()) {
    return;
  }
  if (is_taken(state_) && foreground()) {
    write_at_once(fd_.get(), queued_);
  }
  queued_.clear();
}

Sent PosixTerminal::send(std::string_view bytes, Wait wait) {
  const int stops = state_.stops;
  while (!bytes.empty()) {
    // Handed back meanwhile: the rest would land on the shell's lines.
    if (state_.stops != stops || !foreground()) {
      return Sent::dropped;
    }
    const ssize_t put = ::write(fd_.get(), bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno == EAGAIN) {
      if (wait == Wait::never) {
        return Sent::dropped;
      }
      if (wait_for_room()) {
        return Sent::gave_up;
      }
      continue;
    }
    return Sent::whole;  // a terminal that has gone away takes nothing, unreported
  }
  return Sent::whole;
}

void PosixTerminal::discard_input() {
  // Keys typed while the process is in the background are the shell's, and a flush from
  // there would stop the process.
  if (foreground()) {
    ::tcflush(fd_.get(), TCIFLUSH);
  }
}

Reclaim PosixTerminal::reclaim() {
  act_on_signals();
  if (!has_news(state_) || !foreground()) {
    return {};
  }
  const ReclaimMove move = reclaimed(state_, break_pending());
  if (!move.ask_cursor) {
    return Reclaim{move.moved, std::nullopt, size()};
  }
  const std::optional<TerminalCursor> cursor = ask_cursor();
  return Reclaim{true, cursor, size()};
}

void PosixTerminal::set_hand_back(const HandBack& hand_back) {
  hand_back_.clear();
  append_hand_back(hand_back_, hand_back);
  rescue_hand_back_bytes(hand_back_);
}

}  // namespace squash::platform
