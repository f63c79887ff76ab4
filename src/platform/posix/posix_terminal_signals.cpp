#include "platform/posix/posix_terminal_signals.hpp"

#include <pthread.h>
#include <array>
#include <cerrno>
#include <csignal>

#include "platform/posix/posix_terminal_rescue.hpp"

namespace squash::platform {
namespace {

// The signals that stop the process by default.
constexpr std::array STOP_SIGNALS{SIGTSTP, SIGTTIN, SIGTTOU};

// The signals whose default ends the process, but for the break signals (SIGINT, SIGTERM,
// SIGHUP, which end the run at a break point) and those the run ignores (SIGPIPE,
// SIGXFSZ). The real-time signals are added where they are installed.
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

// What the handlers noted.
volatile std::sig_atomic_t stop_noted = 0;
volatile std::sig_atomic_t continue_noted = 0;
volatile std::sig_atomic_t resize_noted = 0;

extern "C" void note_stop(int signal) {
  stop_noted = signal;
}

extern "C" void note_continue(int /*signal*/) {
  continue_noted = 1;
}

extern "C" void note_resize(int /*signal*/) {
  resize_noted = 1;
}

extern "C" void on_fatal_signal(int signal) {
  rescue_terminal();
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
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &previous[static_cast<std::size_t>(signal)]);
  // A signal ignored when the process started stays ignored.
  if (previous[static_cast<std::size_t>(signal)].sa_handler == SIG_IGN) {
    ::sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
  }
}

void put_back(int signal) {
  if (signal < SIGNAL_SLOTS) {
    ::sigaction(signal, &previous[static_cast<std::size_t>(signal)], nullptr);
  }
}

// Every signal this watch handles, with `each`.
template <class Each>
void for_each_handled(Each each) {
  for (const int signal : STOP_SIGNALS) {
    each(signal, note_stop);
  }
  each(SIGCONT, note_continue);
  each(SIGWINCH, note_resize);
  for (const int signal : FATAL_SIGNALS) {
    each(signal, on_fatal_signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    each(signal, on_fatal_signal);
  }
}

}  // namespace

TerminalSignals::TerminalSignals() {
  stop_noted = 0;
  continue_noted = 0;
  resize_noted = 0;
  sigemptyset(&held_);
  for (const int signal : STOP_SIGNALS) {
    sigaddset(&held_, signal);
  }
  sigaddset(&held_, SIGCONT);
  sigaddset(&held_, SIGWINCH);
  ::pthread_sigmask(SIG_BLOCK, &held_, &found_);
  waiting_ = found_;
  for (const int signal : STOP_SIGNALS) {
    sigdelset(&waiting_, signal);
  }
  sigdelset(&waiting_, SIGCONT);
  sigdelset(&waiting_, SIGWINCH);
  for_each_handled([](int signal, void (*handler)(int)) { install(signal, handler); });
}

TerminalSignals::~TerminalSignals() {
  for_each_handled([](int signal, void (* /*handler*/)(int)) { put_back(signal); });
  // The mask found: the terminal's signals held meanwhile come in now, with the handling
  // found (a stop then stops the process, as it would have).
  ::pthread_sigmask(SIG_SETMASK, &found_, nullptr);
}

TerminalNews TerminalSignals::take_news() {
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  bool any = false;
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH}) {
    any = any || sigismember(&pending, signal) == 1;
  }
  if (any) {
    // Let in for a moment: their handlers note them.
    ::pthread_sigmask(SIG_UNBLOCK, &held_, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &held_, nullptr);
  }
  TerminalNews news{stop_noted, continue_noted != 0, resize_noted != 0};
  stop_noted = 0;
  continue_noted = 0;
  resize_noted = 0;
  return news;
}

void TerminalSignals::stop_by(int signal) {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  ::sigaction(signal, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);  // stops here; goes on once continued
  ::pthread_sigmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal, &ours, nullptr);
}

}  // namespace squash::platform
