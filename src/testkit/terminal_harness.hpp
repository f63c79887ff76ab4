#pragma once
// For tests on a real terminal: a tmux window of the test's own, a SQUASH that holds the
// run inside its first book until the test lets it go on, and waits for what a terminal
// shows in its own time.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/catalogue.hpp"
#include "output/screen.hpp"
#include "samples/sample_books.hpp"
#include "testkit/child_process.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/waiting.hpp"

namespace squash::testkit {

namespace fs = std::filesystem;
using output::ScreenSize;

// One tmux server of the test's own, with one window of a fixed size running `script`.
// tmux starts it through the user's shell, which execs it, so that the window's process
// is the script itself, whatever that shell does with the signals of the keys. The server
// ends with the window, and also when the test's process dies without ending it (killed
// at a timeout): a watcher that the test's death wakes ends it then, and what runs in it.
class TmuxWindow {
 public:
  TmuxWindow(const fs::path& dir, ScreenSize size, const std::string& script)
      : tmux_("tmux -f /dev/null -S " + shell_quoted((dir / "tmux.sock").string()) + " ") {
    write_file(dir / "script.sh", script);
    start_watcher();
    std::system((tmux_ + "new-session -d -x " + std::to_string(size.columns) + " -y " +
                 std::to_string(size.rows) + " 'exec sh ./script.sh'")
                    .c_str());
  }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;
  ~TmuxWindow() {
    std::system((tmux_ + "kill-server 2>/dev/null").c_str());
    if (watcher_ > 0) {
      // A byte tells the watcher the window was ended here; it then ends by itself.
      const char ended = 'e';
      static_cast<void>(::write(alive_, &ended, 1));
      ::close(alive_);
      ::waitpid(watcher_, nullptr, 0);
    }
  }

  // Every row of the window, trailing blanks cut.
  std::vector<std::string> rows() const {
    return lines_of(run_shell(tmux_ + "capture-pane -p").out);
  }
  // Every row the window has shown, those scrolled off the top first; trailing blanks cut.
  std::vector<std::string> history() const {
    return lines_of(run_shell(tmux_ + "capture-pane -p -S -").out);
  }
  // Where the cursor stands, and whether it is shown.
  std::string cursor() const {
    return run_shell(tmux_ + "display -p '#{cursor_y} #{cursor_x} #{cursor_flag}'").out;
  }
  // The terminal device of the window, such as /dev/pts/3.
  std::string pane_tty() const {
    const std::string out = run_shell(tmux_ + "display -p '#{pane_tty}'").out;
    return out.substr(0, out.find('\n'));
  }
  // The process that the window runs (its shell).
  pid_t pane_pid() const {
    return static_cast<pid_t>(std::stol(run_shell(tmux_ + "display -p '#{pane_pid}'").out));
  }
  // Types `keys` (tmux's key names, such as C-c) into the window.
  void send_keys(const std::string& keys) const {
    std::system((tmux_ + "send-keys " + keys).c_str());
  }
  // Makes the window `size` large, as a user who drags its corner does.
  void resize(ScreenSize size) const {
    std::system((tmux_ + "resize-window -x " + std::to_string(size.columns) + " -y " +
                 std::to_string(size.rows))
                    .c_str());
  }
  // Types the line `text` as it stands, then Enter.
  void type_line(const std::string& text) const {
    std::system((tmux_ + "send-keys -l " + shell_quoted(text)).c_str());
    send_keys("Enter");
  }

 private:
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return rows;
  }

  // Starts the process that ends the server once this process is gone: it waits on a pipe
  // whose writing end only this process holds, which the host closes at its death. The
  // server may be starting just then: it is ended again until it is there no more.
  void start_watcher() {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
      return;
    }
    const std::string end_server =
        "for try in 1 2 3 4 5 6 7 8 9 10; do " + tmux_ + "kill-server 2>/dev/null; sleep 0.2; done";
    watcher_ = ::fork();
    if (watcher_ == 0) {
      // Nothing of the test's stays open in the watcher but the pipe's reading end.
      ::dup2(pipe_ends[0], STDIN_FILENO);
      ::close_range(STDERR_FILENO + 1, ~0U, 0);
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) > 0) {
        ::_exit(0);  // ended by the window itself
      }
      ::execl("/bin/sh", "sh", "-c", end_server.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[0]);
    alive_ = pipe_ends[1];
  }

  std::string tmux_;
  pid_t watcher_ = -1;
  int alive_ = -1;  // the pipe's writing end, held for as long as the window lives
};

// SQUASH as a pseudo-terminal of the test's own that takes the run's lines only while the
// test reads them: a run with a large first book then waits inside that book, after its
// progress line, for as long as the test likes.
class HeldSquash {
 public:
  explicit HeldSquash(const fs::path& dir) {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
    fs::create_symlink(::ttyname(slave_), dir / "SQUASH");
  }
  HeldSquash(const HeldSquash&) = delete;
  HeldSquash& operator=(const HeldSquash&) = delete;
  ~HeldSquash() {
    ::close(master_);
    ::close(slave_);
  }

  // Waits until the run has handed SQUASH its first lines; false after a generous while.
  bool wait_for_lines() const {
    pollfd wait{master_, POLLIN, 0};
    return ::poll(&wait, 1, 30'000) == 1;
  }
  // Takes the run's lines for as long as `going` says.
  void take_lines_while(const std::function<bool()>& going) {
    char buffer[65536];
    while (going()) {
      pollfd wait{master_, POLLIN, 0};
      if (::poll(&wait, 1, 20) != 1) {
        continue;
      }
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got < 0) {
        return;
      }
      taken_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // Takes what the run has handed over and not yet been taken, without waiting.
  void take_available() {
    bool more = true;
    take_lines_while([&] { return std::exchange(more, false); });
  }
  // Takes what the run handed over before it ended, all of it.
  void take_the_rest() {
    take_lines_while([this] {
      pollfd ready{master_, POLLIN, 0};
      return ::poll(&ready, 1, 0) == 1;
    });
  }
  // Every byte the run has handed SQUASH and the test has taken.
  const std::string& taken() const { return taken_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string taken_;
};

// How many typed bytes wait in the input queue of the terminal at `fd`.
inline int typed_waiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Waits until the terminal at `fd` holds `bytes` typed bytes, that is until it has dealt
// with every key typed before them; false after a generous while.
inline bool wait_for_typed(int fd, int bytes) {
  return wait_until([fd, bytes] { return typed_waiting(fd) >= bytes; },
                    std::chrono::milliseconds(1));
}

// The first `count` books of the catalogue as large as a book may be, the others
// missing: a run held while SQUASH is held, in each of them in turn.
inline void write_large_books(const fs::path& dir, int count) {
  constexpr std::int64_t BOOK_LENGTH = 2'621'399;
  for (int book = 0; book < count; ++book) {
    write_file(dir / driver::book_catalogue[static_cast<std::size_t>(book)].file_key,
               samples::sample_book(book + 1, samples::SampleOptions{.length = BOOK_LENGTH}));
  }
}

// The first book large, the others missing: a run that stays in its first book while
// SQUASH is held.
inline void write_one_large_book(const fs::path& dir) {
  write_large_books(dir, 1);
}

// The first two books large: a run held in the first can be held again in the second.
inline void write_two_large_books(const fs::path& dir) {
  write_large_books(dir, 2);
}

}  // namespace squash::testkit
