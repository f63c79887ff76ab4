#pragma once
// A run on a pseudo-terminal of the test's own as an interactive shell's foreground job:
// a stand-in shell leads the session and puts the run in a process group of its own in
// the foreground, so that a stop signal stops it (in a group with no such shell, an
// orphaned one, the host throws stop signals away). The test plays the terminal: it reads
// what the run shows and answers the cursor question, or never does.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/process_probe.hpp"
#include "testkit/pty_harness.hpp"
#include "testkit/waiting.hpp"

namespace squash::testkit {

class PtyJob {
 public:
  // Starts `program` in `dir` on a terminal of `rows` x `columns` that answers the cursor
  // question with its bottom row, column 1, when `answers`.
  PtyJob(const fs::path& program, const fs::path& dir, unsigned short rows, unsigned short columns,
         bool answers)
      : pty_(rows, columns), rows_(rows), answers_(answers) {
    ::tcgetattr(pty_.slave, &before_);
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    shell_ = ::fork();
    if (shell_ == 0) {
      be_the_shell(program, dir, told[1]);
    }
    ::close(told[1]);
    if (::read(told[0], &job_, sizeof job_) != static_cast<ssize_t>(sizeof job_)) {
      job_ = -1;
    }
    ::close(told[0]);
  }
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;
  ~PtyJob() {
    if (!ended_) {
      ::kill(job_, SIGKILL);
      ::kill(job_, SIGCONT);
      ::waitpid(shell_, nullptr, 0);
    }
  }

  pid_t job() const { return job_; }
  const Pty& pty() const { return pty_; }
  const std::string& shown() const { return shown_; }
  int questions() const { return questions_; }
  // From now on the terminal answers the cursor question, or lets it wait.
  void answer_questions(bool answers) { answers_ = answers; }
  // The terminal's modes now, and as they were before the run.
  termios modes() const {
    termios now{};
    ::tcgetattr(pty_.slave, &now);
    return now;
  }
  const termios& modes_before() const { return before_; }

  // Reads what the run has shown, answering each cursor question when the terminal
  // answers, without waiting.
  void pump() {
    shown_ += read_available(pty_.master);
    for (std::size_t at = shown_.find(CURSOR_QUESTION, scanned_); at != std::string::npos;
         at = shown_.find(CURSOR_QUESTION, scanned_)) {
      ++questions_;
      scanned_ = at + CURSOR_QUESTION.size();
      if (answers_) {
        const std::string answer = "\x1b[" + std::to_string(rows_) + ";1R";
        static_cast<void>(::write(pty_.master, answer.data(), answer.size()));
      }
    }
  }
  // Pumps until `done` says so; false after a generous while.
  bool pump_until(const std::function<bool()>& done) {
    return wait_until([&] {
      pump();
      return done();
    });
  }
  bool stopped() const { return process_state(job_) == 'T'; }
  // Waits for the run's end: its exit status, or 128 + the signal that ended it; -1 when
  // it did not end within a generous while.
  int end_status() {
    if (!pump_until([this] {
          const char state = process_state(shell_);
          return state == 'Z' || state == '?';
        })) {
      return -1;
    }
    int status = 0;
    ::waitpid(shell_, &status, 0);
    ended_ = true;
    pump();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static constexpr std::string_view CURSOR_QUESTION = "\x1b[6n";

  [[noreturn]] void be_the_shell(const fs::path& program, const fs::path& dir, int told) {
    ::setsid();
    if (::ioctl(pty_.slave, TIOCSCTTY, 0) != 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(pty_.slave, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      ::dup2(pty_.slave, STDIN_FILENO);
      ::dup2(pty_.slave, STDOUT_FILENO);
      ::dup2(pty_.slave, STDERR_FILENO);
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      ::setenv("TERM", "xterm", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(pty_.slave, job);
    static_cast<void>(::write(told, &job, sizeof job));
    int status = 0;
    ::waitpid(job, &status, 0);
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
  }

  Pty pty_;
  unsigned short rows_;
  bool answers_;
  termios before_{};
  pid_t shell_ = -1;
  pid_t job_ = -1;
  bool ended_ = false;
  std::string shown_;
  std::size_t scanned_ = 0;
  int questions_ = 0;
};

// The modes a run changes and must leave as it found them: echo, line editing, and
// whether an interrupt throws output away.
inline tcflag_t run_relevant_modes(const termios& modes) {
  return modes.c_lflag & (ECHO | ICANON | NOFLSH);
}

}  // namespace squash::testkit
