#include "platform/posix_terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/posix_break_signals.hpp"
#include "platform/posix_cursor_report.hpp"

namespace squash::platform {
namespace {

// Room for the bytes that hand the terminal back or take it over: a cursor move, a
// scroll and a mode change at most.
constexpr std::size_t HAND_OFF_BYTES = 64;
constexpr long MILLISECONDS_PER_SECOND = 1000;
constexpr long MICROSECONDS_PER_MILLISECOND = 1000;

// What the signal handlers need to hand the terminal back and take it over again. There
// is one controlling terminal per process, so one of these. The main flow changes it
// only with the terminal's signals held (see HeldSignals), so a handler always finds it
// whole.
struct HandOff {
  int fd = -1;
  termios found{};                         // the modes found when the terminal was taken over
  volatile std::sig_atomic_t taken = 0;    // the run's modes and hidden cursor are on it
  volatile std::sig_atomic_t moved = 0;    // handed back at a stop since the last draw
  volatile std::sig_atomic_t stops = 0;    // how often it was handed back at a stop
  volatile std::sig_atomic_t resized = 0;  // resized since the last draw
  std::array<char, HAND_OFF_BYTES> hand_back{};
  std::size_t hand_back_length = 0;
  std::array<char, HAND_OFF_BYTES> take_over{};
  std::size_t take_over_length = 0;
  std::array<char, HAND_OFF_BYTES> show{};
  std::size_t show_length = 0;
  bool (*break_pending)() = nullptr;
};
HandOff hand_off;

// The signals that stop the process by default; handled to hand the terminal back first.
constexpr std::array STOP_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU};

// The signals whose default ends the process, but for the break signals (SIGINT,
// SIGTERM, SIGHUP, which end the run at a break point) and those the run ignores
// (SIGPIPE, SIGXFSZ). The real-time signals are added where they are installed.
constexpr std::array FATAL_SIGNALS{
    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The handling found for every signal, put back when the handlers go: a slot for each
// signal number of the POSIX hosts (up to 64 on Linux, 126 on FreeBSD, whose NSIG counts
// only the signals below the real-time ones). A signal beyond them keeps its default.
constexpr int SIGNAL_SLOTS = 128;
std::array<struct sigaction, SIGNAL_SLOTS> previous{};

bool is_async(int signal) {
  return signal != SIGILL && signal != SIGTRAP && signal != SIGBUS && signal != SIGFPE &&
         signal != SIGSEGV && signal != SIGSYS;
}

// The signals held off while the main flow draws or changes the hand-off: those whose
// handlers touch the terminal or the hand-off, and the break signals, that can arrive at
// any moment. While held, they are let in only where a send waits for room.
sigset_t held_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : STOP_SIGNALS) {
    sigaddset(&set, signal);
  }
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  for (const int signal : BREAK_SIGNALS) {
    sigaddset(&set, signal);
  }
  for (const int signal : FATAL_SIGNALS) {
    if (is_async(signal)) {
      sigaddset(&set, signal);
    }
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    sigaddset(&set, signal);
  }
  return set;
}

// Holds the terminal's signals off for as long as it lives; they arrive afterwards, or
// while it waits.
class HeldSignals {
 public:
  HeldSignals() {
    const sigset_t set = held_set();
    ::sigprocmask(SIG_BLOCK, &set, &before_);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

  // Waits until `fd` takes output, with the signals let in for the wait alone: one that
  // comes ends the wait, after its handler has run.
  // select(2), since poll(2) does not serve terminals on every POSIX host (macOS).
  void wait_for_room(int fd) const {
    fd_set room;
    FD_ZERO(&room);
    FD_SET(fd, &room);
    ::pselect(fd + 1, nullptr, &room, nullptr, nullptr, &before_);
  }

 private:
  sigset_t before_{};
};

// Async-signal-safe from here to the handlers.

bool foreground(int fd) {
  return ::tcgetpgrp(fd) == ::getpgrp();
}

// Writes what the terminal takes at once: its descriptor never waits, so a terminal that
// takes nothing (output stopped, a stalled link) drops the rest.
void write_at_once(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t put = ::write(fd, bytes, length);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    bytes += put;
    length -= static_cast<std::size_t>(put);
  }
}

termios run_modes_of(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  modes.c_lflag |= NOFLSH;
  return modes;
}

// Takes the terminal over: notes its modes, sets the run's, sends the take-over bytes.
void take_over() {
  if (::tcgetattr(hand_off.fd, &hand_off.found) != 0) {
    return;
  }
  const termios run = run_modes_of(hand_off.found);
  ::tcsetattr(hand_off.fd, TCSANOW, &run);
  write_at_once(hand_off.fd, hand_off.take_over.data(), hand_off.take_over_length);
  hand_off.taken = 1;
}

// Gives the terminal its modes found back, then sends it what it takes at once of
// `bytes`. From the background nothing is touched.
void give_back(const char* bytes, std::size_t length) {
  if (hand_off.taken && foreground(hand_off.fd)) {
    ::tcsetattr(hand_off.fd, TCSANOW, &hand_off.found);
    write_at_once(hand_off.fd, bytes, length);
  }
  hand_off.taken = 0;
}

// Hands the terminal back as the end of a run does: the modes found, and the cursor
// where the console stands, shown.
void hand_back() {
  give_back(hand_off.hand_back.data(), hand_off.hand_back_length);
}

extern "C" void on_stop_signal(int signal) {
  const int saved_errno = errno;
  if (hand_off.taken) {
    hand_back();
    hand_off.moved = 1;
    hand_off.stops = hand_off.stops + 1;
    // Until the console draws again, the cursor stands wherever the shell leaves it.
    hand_off.hand_back = hand_off.show;
    hand_off.hand_back_length = hand_off.show_length;
  }
  // Stop as the signal does by default; the process goes on after raise() once continued.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(signal, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Continued: the next stop is handled the same way.
  ::sigaction(signal, &ours, nullptr);
  errno = saved_errno;
}

extern "C" void on_continue(int /*signal*/) {
  const int saved_errno = errno;
  const bool ending = hand_off.break_pending != nullptr && hand_off.break_pending();
  if (hand_off.moved && !hand_off.taken && !ending && foreground(hand_off.fd)) {
    take_over();
  }
  errno = saved_errno;
}

extern "C" void on_resize(int /*signal*/) {
  hand_off.resized = 1;
}

extern "C" void on_fatal_signal(int signal) {
  hand_back();
  // The signal's own effect, by the handling found: raised again, it arrives once this
  // handler returns (a fault meets its instruction again in any case).
  ::sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
  ::raise(signal);
}

void install(int signal, void (*handler)(int)) {
  if (signal >= SIGNAL_SLOTS) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held_set();
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &previous[static_cast<std::size_t>(signal)]);
  // A signal ignored when the process started stays ignored.
  if (previous[static_cast<std::size_t>(signal)].sa_handler == SIG_IGN) {
    ::sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
  }
}

void put_back(int signal) {
  if (signal >= SIGNAL_SLOTS) {
    return;
  }
  ::sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
}

void copy_into(std::array<char, HAND_OFF_BYTES>& to, std::size_t& length, std::string_view bytes) {
  length = std::min(bytes.size(), to.size());
  std::memcpy(to.data(), bytes.data(), length);
}

// Whether descriptor `fd` is the process's controlling terminal.
bool is_controlling_terminal(int fd) {
  return ::isatty(fd) != 0 && ::tcgetsid(fd) == ::getsid(0);
}

// The modes in which every typed byte can be read at once, as it comes, unechoed.
termios reading_modes_of(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Reads every typed byte the terminal at `fd` holds now, whatever its modes; they are
// as before when this returns.
std::string read_typed(int fd) {
  termios before{};
  if (::tcgetattr(fd, &before) != 0) {
    return {};
  }
  const termios raw = reading_modes_of(before);
  ::tcsetattr(fd, TCSANOW, &raw);
  std::string typed;
  char buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    typed.append(buffer, static_cast<std::size_t>(got));
  }
  ::tcsetattr(fd, TCSANOW, &before);
  return typed;
}

// Puts `keys` back in the terminal's input queue, as if typed; a host that forbids it
// loses them.
void put_back_typed(int fd, std::string_view keys) {
  for (char key : keys) {
    ::ioctl(fd, TIOCSTI, &key);
  }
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
  if (!foreground(fd.get())) {
    return nullptr;
  }
  hand_off.fd = fd.get();
  return std::unique_ptr<PosixTerminal>(new PosixTerminal(std::move(fd)));
}

PosixTerminal::~PosixTerminal() {
  restore_modes();
  unwatch_signals();
  hand_off.fd = -1;
}

TerminalSize PosixTerminal::size() const {
  winsize size{};
  if (::ioctl(fd_.get(), TIOCGWINSZ, &size) != 0) {
    return {};
  }
  return {size.ws_row, size.ws_col};
}

void PosixTerminal::watch_signals(bool (*break_pending)()) {
  if (!signals_) {
    signals_.emplace(break_pending);
  }
}

void PosixTerminal::unwatch_signals() {
  signals_.reset();
}

std::optional<TerminalCursor> PosixTerminal::ask_cursor() {
  if (!answers_) {
    return std::nullopt;
  }
  termios before{};
  if (::tcgetattr(fd_.get(), &before) != 0) {
    return std::nullopt;
  }
  const termios raw = reading_modes_of(before);
  if (::tcsetattr(fd_.get(), TCSANOW, &raw) != 0) {
    return std::nullopt;
  }
  write_at_once(fd_.get(), CURSOR_QUERY.data(), CURSOR_QUERY.size());

  std::string input;
  std::optional<CursorReport> report;
  const auto deadline = std::chrono::steady_clock::now() + CURSOR_ANSWER_TIMEOUT;
  while (!report) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    fd_set answer;
    FD_ZERO(&answer);
    FD_SET(fd_.get(), &answer);
    timeval wait{static_cast<time_t>(left.count() / MILLISECONDS_PER_SECOND),
                 static_cast<suseconds_t>(left.count() % MILLISECONDS_PER_SECOND *
                                          MICROSECONDS_PER_MILLISECOND)};
    const int ready = ::select(fd_.get() + 1, &answer, nullptr, nullptr, &wait);
    if (ready < 0 && errno == EINTR) {
      continue;  // a signal is no answer: wait out the time left
    }
    if (ready <= 0) {
      break;
    }
    char buffer[64];
    const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    input.append(buffer, static_cast<std::size_t>(got));
    report = find_cursor_report(input);
  }

  // Keys that came with the answer go back to the queue.
  if (report) {
    input.erase(report->begin, report->end - report->begin);
  }
  put_back_typed(fd_.get(), input);
  ::tcsetattr(fd_.get(), TCSANOW, &before);
  if (!report) {
    answers_ = false;
    answer_late_ = true;
    return std::nullopt;
  }
  return TerminalCursor{report->row, report->column};
}

void PosixTerminal::set_run_modes() {
  const HeldSignals held;
  take_over();
}

void PosixTerminal::restore_modes() {
  const HeldSignals held;
  // An answer that came after the wait sits among the typed keys, where the shell would
  // take it for typing: it is taken out, and the rest put back.
  if (answer_late_ && hand_off.taken && foreground(fd_.get())) {
    std::string typed = read_typed(fd_.get());
    if (const auto report = find_cursor_report(typed)) {
      typed.erase(report->begin, report->end - report->begin);
      answer_late_ = false;
    }
    put_back_typed(fd_.get(), typed);
  }
  give_back(nullptr, 0);  // the painter has handed the cursor back already
}

Sent PosixTerminal::send(std::string_view bytes, Wait wait) {
  // Held, so that no stop comes between the check for the foreground and the write (a
  // write from the background would draw over the shell, or stop the process for
  // output); let in while the send waits, so that every signal acts then as elsewhere.
  const HeldSignals held;
  const std::sig_atomic_t stops = hand_off.stops;
  while (!bytes.empty()) {
    // Handed back meanwhile: the rest would land on the shell's lines.
    if (hand_off.stops != stops || !foreground(fd_.get())) {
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
      if (hand_off.break_pending != nullptr && hand_off.break_pending()) {
        return Sent::gave_up;
      }
      held.wait_for_room(fd_.get());
      continue;
    }
    return Sent::whole;  // a terminal that has gone away takes nothing, unreported
  }
  return Sent::whole;
}

void PosixTerminal::discard_input() {
  // Keys typed while the process is in the background are the shell's, and a flush from
  // there would stop the process.
  const HeldSignals held;
  if (foreground(fd_.get())) {
    ::tcflush(fd_.get(), TCIFLUSH);
  }
}

Reclaim PosixTerminal::reclaim() {
  {
    const HeldSignals held;
    if ((hand_off.moved == 0 && hand_off.resized == 0) || !foreground(fd_.get())) {
      return {};
    }
    if (hand_off.moved != 0 && hand_off.taken == 0) {
      take_over();
    }
    hand_off.moved = 0;
    hand_off.resized = 0;
  }
  // Asked with the signals let in: the wait for the answer may last.
  const std::optional<TerminalCursor> cursor = ask_cursor();
  return Reclaim{true, cursor, size()};
}

void PosixTerminal::set_hand_off(std::string_view hand_back_bytes, std::string_view take_over_bytes,
                                 std::string_view show_bytes) {
  const HeldSignals held;
  copy_into(hand_off.hand_back, hand_off.hand_back_length, hand_back_bytes);
  copy_into(hand_off.take_over, hand_off.take_over_length, take_over_bytes);
  copy_into(hand_off.show, hand_off.show_length, show_bytes);
}

TerminalSignals::TerminalSignals(bool (*break_pending)()) {
  hand_off.break_pending = break_pending;
  for (const int signal : STOP_SIGNALS) {
    install(signal, on_stop_signal);
  }
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
  for (const int signal : FATAL_SIGNALS) {
    install(signal, on_fatal_signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    install(signal, on_fatal_signal);
  }
}

TerminalSignals::~TerminalSignals() {
  for (const int signal : STOP_SIGNALS) {
    put_back(signal);
  }
  put_back(SIGCONT);
  put_back(SIGWINCH);
  for (const int signal : FATAL_SIGNALS) {
    put_back(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    put_back(signal);
  }
  hand_off.break_pending = nullptr;
}

}  // namespace squash::platform
