#include "app/program.hpp"

#include <algorithm>
#include <chrono>

#include "app/command_line.hpp"
#include "app/failure_message.hpp"
#include "driver/conversion_run.hpp"
#include "output/screen_console.hpp"
#include "output/stream_console.hpp"
#include "output/terminal_painter.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/posix_terminal.hpp"
#include "platform/process.hpp"
#include "platform/standard_streams.hpp"

namespace squash::app {
namespace {

// Closes every channel still open, the most recently opened first, by the steps of its
// own close. The first close that fails ends this step without a word; what is left
// open then goes with the process.
void close_open_channels(driver::RunState& state) {
  try {
    input::close_book_file(state.book);
    output::close_squash_file(state.squash);
  } catch (const core::RunError&) {
  }
}

// The screen as the terminal reports it; a dimension it does not report is standard.
output::ScreenSize screen_size_of(const platform::PosixTerminal& terminal) {
  const platform::TerminalSize reported = terminal.size();
  return {reported.rows > 0 ? reported.rows : output::STANDARD_SCREEN.rows,
          reported.columns > 0 ? reported.columns : output::STANDARD_SCREEN.columns};
}

// Where the break signals record their request: the request of the one run there is.
core::BreakRequest* break_target = nullptr;

extern "C" void record_break(int signal) {
  if (break_target != nullptr) {
    break_target->set(signal);
  }
}

// Whether a break is waiting to end the run; safe in a signal handler.
bool break_pending() {
  return break_target != nullptr && break_target->pending();
}

// The run with its console on the terminal: the screen taken over as found, keys not
// echoed, and at the end the cursor handed back below the console's last text, shown.
// A stop hands the terminal back the same way and takes it over again when continued.
int run_on_terminal(platform::PosixTerminal& terminal, platform::FileSystem& files,
                    core::BreakRequest& breaks) {
  const platform::TerminalSignals job_control(break_pending);
  const output::ScreenSize size = screen_size_of(terminal);
  output::TerminalPainter painter(terminal, size);
  terminal.set_run_modes();
  painter.begin();
  output::ScreenPosition start{size.rows, 1};
  if (const auto found = terminal.ask_cursor(platform::CURSOR_ANSWER_TIMEOUT)) {
    start = {std::min(found->row, size.rows), std::min(found->column, size.columns)};
  } else {
    painter.make_room_at_bottom();
  }
  output::ScreenConsole console(size, start, painter, [&terminal] { terminal.discard_input(); });
  breaks.take();  // a break made before the console was taken over is not for this run
  const int status = run_program(files, console, breaks);
  painter.hand_back(console.screen().cursor(), console.screen().wrap_pending());
  terminal.restore_modes();
  return status;
}

}  // namespace

int run_program(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks) {
  driver::RunState state(files, console, breaks);
  int status = EXIT_COMPLETE;
  try {
    driver::run_conversion(state);
  } catch (const core::RunError& error) {
    show_failure_message(console, error);
    status = error.number;
  } catch (const core::RunBreak& request) {
    // The keys typed ahead of a break are not for whatever reads the terminal next.
    console.discard_typeahead();
    status = BREAK_EXIT_BASE + request.cause;
  }
  close_open_channels(state);
  return status;
}

int start_program(int argc, char** argv) {
  platform::fill_closed_standard_streams();
  const CommandLine command = parse_command_line(argc, argv);
  switch (command.action) {
    case CommandLine::Action::help:
      platform::write_to_standard_output(usage_text());
      return EXIT_COMPLETE;
    case CommandLine::Action::version:
      platform::write_to_standard_output(version_text());
      return EXIT_COMPLETE;
    case CommandLine::Action::usage_error:
      platform::write_to_standard_error(command.problem + "\n" + TRY_HELP);
      return EXIT_USAGE;
    case CommandLine::Action::run:
      break;
  }
  if (!command.directory.empty()) {
    if (const auto refused = platform::enter_directory(command.directory)) {
      platform::write_to_standard_error("squash: cannot enter '" + command.directory +
                                        "': " + *refused + "\n" + TRY_HELP);
      return EXIT_USAGE;
    }
  }
  platform::ignore_write_failure_signals();
  static core::BreakRequest breaks;
  break_target = &breaks;
  const platform::BreakSignalHandler break_key(record_break);
  platform::PosixFileSystem files;
  if (const auto terminal = platform::PosixTerminal::open_controlling()) {
    return run_on_terminal(*terminal, files, breaks);
  }
  output::StreamConsole console;
  breaks.take();
  return run_program(files, console, breaks);
}

}  // namespace squash::app
