// The built program on a real terminal emulator (tmux): what stands in each row, where
// the cursor is left, and that the terminal's modes come back as they were, compared
// with what the screen model says for the same size and start position.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/catalogue.hpp"
#include "driver/small_corpus_fixture.hpp"
#include "frame/failure_message.hpp"
#include "frame/program.hpp"
#include "output/screen_console.hpp"
#include "output/screen_grid_testing.hpp"
#include "platform/temp_dir_testing.hpp"

namespace squash::frame {
namespace {

namespace fs = std::filesystem;
using output::ScreenPosition;
using output::ScreenSize;
using platform::read_file;
using platform::write_file;

// The output of `command`, run by the shell.
std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return text;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    text.append(buffer, got);
  }
  ::pclose(pipe);
  return text;
}

bool tmux_available() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// One tmux server of the test's own, with one window of a fixed size running `script`.
class TmuxWindow {
 public:
  TmuxWindow(const fs::path& dir, ScreenSize size, const std::string& script)
      : tmux_("tmux -f /dev/null -S '" + (dir / "tmux.sock").string() + "' ") {
    write_file(dir / "script.sh", script);
    std::system((tmux_ + "new-session -d -x " + std::to_string(size.columns) + " -y " +
                 std::to_string(size.rows) + " 'sh ./script.sh'")
                    .c_str());
  }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;
  ~TmuxWindow() { std::system((tmux_ + "kill-server 2>/dev/null").c_str()); }

  // Every row of the window, trailing blanks cut.
  std::vector<std::string> rows() const {
    std::vector<std::string> rows;
    std::istringstream lines(output_of(tmux_ + "capture-pane -p"));
    for (std::string line; std::getline(lines, line);) {
      rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    return rows;
  }
  // Where the cursor stands, and whether it is shown.
  std::string cursor() const {
    return output_of(tmux_ + "display -p '#{cursor_y} #{cursor_x} #{cursor_flag}'");
  }

 private:
  std::string tmux_;
};

// Waits until `path` exists and is not empty; false after a generous while.
bool wait_for_file(const fs::path& path) {
  constexpr auto kPatience = std::chrono::seconds(30);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(path).value_or("").size() > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct TerminalCase {
  std::string name;
  ScreenSize size;
  ScreenPosition start;
  std::string too_large_book;  // a book made too large, to end the run with error 6
  bool redirect_output = false;
};

TEST(ProgramTerminalTest, TheScreenShowsWhatTheModelSaysAndTheTerminalIsHandedBack) {
  if (!tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const TerminalCase cases[] = {
      {"80 columns from the top", {25, 80}, {1, 1}, ""},
      {"column 70: the first line starts on the next row", {25, 80}, {3, 70}, ""},
      {"the bottom row, column 60: a pending wrap", {25, 80}, {25, 60}, ""},
      {"40 columns, 12 rows", {12, 40}, {5, 1}, ""},
      {"a run error after a split line", {25, 80}, {2, 61}, "LEVIT"},
      {"standard output redirected", {25, 80}, {1, 1}, "", true},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::ScopedTempDir dir;
    for (const auto& [name, bytes] : driver::fixture::small_corpus()) {
      write_file(dir.path() / name, bytes);
    }
    if (!c.too_large_book.empty()) {
      write_file(dir.path() / c.too_large_book, std::string(2'621'400, ' '));
    }
    // What stood on the screen before: a filler from column 1 up to the start column.
    const std::string filler(static_cast<std::size_t>(c.start.column - 1), '#');
    const std::string script = "printf '\\033[" + std::to_string(c.start.row) + ";1H%s' '" +
                               filler + "'\n" + "stty -g > modes-before\n" + "'" + SQUASH_BINARY +
                               "'" + (c.redirect_output ? " > out.txt" : "") + "\n" +
                               "echo $? > status\n" + "stty -g > modes-after\n" + "exec sleep 60\n";
    const TmuxWindow window(dir.path(), c.size, script);
    ASSERT_TRUE(wait_for_file(dir.path() / "modes-after")) << "the run did not end";

    std::vector<std::string> before(static_cast<std::size_t>(c.size.rows));
    before[static_cast<std::size_t>(c.start.row - 1)] = filler;
    output::ScreenGrid model(c.size, before);
    output::ScreenConsole console(c.size, c.start, model);
    BreakRequest breaks;
    int expected_status = EXIT_COMPLETE;
    for (const driver::BookEntry& row : driver::book_catalogue) {
      write_progress_line(console, breaks, row.file_key);
      if (row.file_key == c.too_large_book) {
        show_failure_message(console, RunError{RECORD_COUNT_TOO_LARGE, LOC_RECORD_COUNT});
        expected_status = RECORD_COUNT_TOO_LARGE;
        break;
      }
    }
    const ScreenPosition end = console.screen().cursor();

    EXPECT_EQ(window.rows(), model.rows());
    EXPECT_EQ(window.cursor(),
              std::to_string(end.row - 1) + " " + std::to_string(end.column - 1) + " 1\n");
    EXPECT_EQ(read_file(dir.path() / "status"), std::to_string(expected_status) + "\n");
    EXPECT_EQ(read_file(dir.path() / "modes-after"), read_file(dir.path() / "modes-before"))
        << "the terminal's modes are put back";
    if (c.redirect_output) {
      EXPECT_EQ(read_file(dir.path() / "out.txt"), "") << "standard output receives nothing";
    }
  }
}

}  // namespace
}  // namespace squash::frame
