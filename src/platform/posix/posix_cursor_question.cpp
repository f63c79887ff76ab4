/*
 * Puts the terminal into its reading modes, sends the cursor query, then gathers input until a
 * whole report is found, the deadline passes, a read fails or the signal callback ends the wait.
 * The report is cut out of that input, and the remaining keys are put back if the terminal is in
 * the foreground. A report that missed the deadline is removed later by the same search, over keys
 * already typed.
 */
#include "platform/posix/posix_cursor_question.hpp"

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/posix/posix_cursor_report.hpp"
#include "platform/posix/posix_terminal_modes.hpp"

namespace squash::platform {
namespace {

constexpr long NANOSECONDS_PER_SECOND = 1'000'000'000;

// Splits the time as pselect takes it, with the nanoseconds below one second: 1,500,000,000
// becomes 1 s and 500,000,000 ns.
timespec timespec_of(std::chrono::nanoseconds left) {
  return {static_cast<time_t>(left.count() / NANOSECONDS_PER_SECOND),
          static_cast<long>(left.count() % NANOSECONDS_PER_SECOND)};
}

}  // namespace

CursorAnswer ask_where_the_cursor_stands(int fd, const sigset_t* waiting_mask,
                                         const std::function<bool()>& after_signal) {
  termios before{};
  if (::tcgetattr(fd, &before) != 0) {
    return {};
  }
  const termios raw = reading_modes_of(before);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    return {};
  }
  write_at_once(fd, CURSOR_QUERY);

  std::string input;
  std::optional<CursorReport> report;
  bool cut_short = false;
  // Set once, so that signals and partial reads use up the one wait instead of starting it anew.
  const auto deadline = std::chrono::steady_clock::now() + CURSOR_ANSWER_TIMEOUT;
  while (!report) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left.count() <= 0) {
      break;
    }
    // Filled anew each round, because pselect overwrites the set.
    fd_set answer;
    FD_ZERO(&answer);
    FD_SET(fd, &answer);
    const timespec wait = timespec_of(left);
    const int ready = ::pselect(fd + 1, &answer, nullptr, nullptr, &wait, waiting_mask);
    if (ready < 0 && errno == EINTR) {
      // A signal is no answer: acted on, then the time left is waited out.
      if (after_signal()) {
        cut_short = true;
        break;
      }
      continue;
    }
    if (ready <= 0) {
      break;
    }
    char buffer[64];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    // A report may be split over reads, such as ESC [ 12; and then 34R, so the whole input is
    // searched each time.
    input.append(buffer, static_cast<std::size_t>(got));
    report = find_cursor_report(input);
  }

  // Keys that came with the answer go back to the queue.
  if (report) {
    input.erase(report->begin, report->end - report->begin);
  }
  if (is_foreground(fd)) {
    put_back_typed(fd, input);
  }
  if (cut_short) {
    return CursorAnswer{std::nullopt, true};
  }
  ::tcsetattr(fd, TCSANOW, &before);
  if (!report) {
    return {};
  }
  return CursorAnswer{TerminalCursor{report->row, report->column}, false};
}

void take_late_answer_out(int fd) {
  std::string typed = read_typed(fd);
  if (const auto report = find_cursor_report(typed)) {
    typed.erase(report->begin, report->end - report->begin);
  }
  put_back_typed(fd, typed);
}

}  // namespace squash::platform
