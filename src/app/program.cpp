#include "app/program.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/charset_option.hpp"
#include "app/command_line.hpp"
#include "app/failure_message.hpp"
#include "app/run_plan.hpp"
#include "core/quoted_name.hpp"
#include "driver/conversion_run.hpp"
#include "output/quiet_console.hpp"
#include "output/screen_console.hpp"
#include "output/stream_console.hpp"
#include "output/terminal_painter.hpp"
#include "platform/host.hpp"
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

// The signal of the break waiting to end the run, 0 when none is; safe in a signal
// handler.
int pending_break_signal() {
  return break_target != nullptr ? break_target->cause() : 0;
}

RunEnd ended_by(const core::RunBreak& request) {
  return {BREAK_EXIT_BASE + request.cause, request.cause};
}

// Writes `text` (the help or the version) to standard output, `closed` at the start or
// not. A text that does not go out whole is an error: a message on standard error, and
// EXIT_WRITE_ERROR instead of EXIT_COMPLETE.
int show_on_standard_output(const std::string& text, bool closed) {
  const std::optional<std::string> refused =
      closed ? platform::closed_stream_words() : platform::write_to_standard_output(text);
  if (!refused) {
    return EXIT_COMPLETE;
  }
  platform::write_to_standard_error("squash: write error: " + *refused + "\n");
  return EXIT_WRITE_ERROR;
}

// What a double-click in Explorer shows, in a console of its own that closes as the program
// ends.
constexpr const char* DOUBLE_CLICK_TEXT =
    "squash converts the 66 book record files of a folder (GENES, EXODU, ... REVEL)\n"
    "into one text, SQUASH, in that folder.\n"
    "\n"
    "It runs from a command prompt: open cmd or PowerShell in the folder of the books\n"
    "and type  squash , or name the folder:  squash \"D:\\BOOKS\"  (squash /? shows the\n"
    "help; README.txt beside squash.exe tells every run error and what to do).\n"
    "\n"
    "Press a key to close this window.\n";

// What must be free as the program starts, beyond what it has taken so far. A failed
// allocation is told by a throw, and a throw takes memory of its own: the C++ runtime sets
// some aside for it as the process starts, but only if it can. Where it could not, a
// failed allocation would end the process without a word; where this much is free, it
// could, and the run may fail only as a run error.
constexpr std::size_t START_MEMORY = std::size_t{256} * 1024;

bool has_memory_to_start() {
  // Through a volatile pointer, so that the compiler keeps the allocation.
  void* volatile probe = std::malloc(START_MEMORY);
  const bool enough = probe != nullptr;
  std::free(probe);
  return enough;
}

// The run out of memory before anything was opened: its message, which needs no memory.
RunEnd out_of_memory_at_start() {
  platform::write_to_standard_error("\n");
  platform::write_to_standard_error(
      format_failure_message(core::OUT_OF_MEMORY, core::STEP_RUN_MEMORY).view());
  platform::write_to_standard_error("\n");
  return {core::OUT_OF_MEMORY};
}

// The arguments as the host gave them to main, read as UTF-8 whatever the host.
CommandLine read_command_line(int argc, char** argv) {
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  std::vector<char*> argument_pointers;
  for (std::string& argument : arguments) {
    argument_pointers.push_back(argument.data());
  }
  return parse_command_line(static_cast<int>(argument_pointers.size()), argument_pointers.data());
}

// What a command line that asks for no run gets: the help, the version or the list on
// standard output, or the usage error's message on standard error.
int answer_request(const CommandLine& command, bool output_closed) {
  switch (command.action) {
    case CommandLine::Action::help:
      return show_on_standard_output(usage_text(), output_closed);
    case CommandLine::Action::version:
      return show_on_standard_output(version_text(), output_closed);
    case CommandLine::Action::list:
      return show_on_standard_output(list_text(), output_closed);
    case CommandLine::Action::list_charsets:
      return show_on_standard_output(charset_list_text(), output_closed);
    case CommandLine::Action::usage_error:
      platform::write_to_standard_error(command.problem + "\n" + try_help());
      return EXIT_USAGE;
    case CommandLine::Action::run:
      break;
  }
  return EXIT_USAGE;
}

// A usage error met before the run starts: its problem and the way to the help.
RunEnd refuse_usage(const std::string& problem) {
  platform::write_to_standard_error("squash: " + problem + "\n" + try_help());
  return {EXIT_USAGE};
}

// Enters the plan's directory, if it names one; the problem of a refusal. An empty name
// is no directory (it is no current directory either): the host refuses it as it refuses
// any name that leads nowhere.
std::optional<std::string> enter_run_directory(const RunPlan& plan) {
  if (!plan.directory) {
    return std::nullopt;
  }
  if (const auto refused = platform::enter_directory(*plan.directory)) {
    return "cannot enter " + core::quoted_name(*plan.directory) + ": " + *refused;
  }
  return std::nullopt;
}

// Whether the listing of the directory entered allows a run, after saying why not: a
// directory that holds no book at all (a mistyped cd, the home directory) is no place to
// convert, nor is one removed while the shell stood in it.
bool directory_holds_books(platform::FileSystem& files, const driver::BookNames& names,
                           const RunPlan& plan) {
  if (platform::current_directory_removed()) {
    platform::write_to_standard_error(
        "squash: the current directory was removed: enter it again (cd \"$PWD\"), or name "
        "the directory\n");
    return false;
  }
  if (!driver::holds_any_book(files, names)) {
    const std::string where =
        plan.directory ? *plan.directory : platform::current_directory().value_or(".");
    platform::write_to_standard_error("squash: no book file in " + core::quoted_name(where) +
                                      " (see 'squash --list' for their names)\n");
    return false;
  }
  return true;
}

// What the host tells of the output -o names, asked before anything is entered, as a
// relative path is named; `closed` tells that standard output was closed at the start.
OutputFacts output_facts(const CommandLine& command, bool closed) {
  OutputFacts facts;
  facts.closed = closed;
  if (command.output) {
    const platform::OutputLook look = platform::look_at_output(*command.output);
    facts.read_by_a_program = look.stream;
    facts.handed_over = look.handed_over;
    facts.fifo = look.fifo;
  }
  return facts;
}

// The run on the console the plan asks for: nothing but a failure when quiet, else the
// terminal when there is one to draw on, else plain lines on standard error.
RunEnd run_on_console(const RunPlan& plan, platform::FileSystem& files, core::BreakRequest& breaks,
                      const driver::BookNames& names) {
  // A quiet run shows nothing but a failure, and does not take the terminal over.
  if (plan.console == ConsoleKind::quiet) {
    output::QuietConsole console(breaks);
    breaks.take();  // a break made before the run started is not for this run
    return run_frame(files, console, breaks, names, plan.squash);
  }
  if (plan.console == ConsoleKind::progress) {
    if (const auto terminal = platform::open_console_terminal()) {
      return run_on_terminal(*terminal, files, breaks, break_pending, names, plan.squash);
    }
  }
  output::StreamConsole console(breaks);
  breaks.take();  // a break made before the console was taken over is not for this run
  return run_frame(files, console, breaks, names, plan.squash);
}

// Start-up on the host, the run, and the shutdown, with every resource of the run
// released before it returns.
RunEnd run_on_host(int argc, char** argv) {
  const platform::ClosedStreams closed = platform::fill_closed_standard_streams();
  // Started by a double-click, its window would close before anything could be read:
  // what squash is and how to run it, until a key is pressed.
  if (argc <= 1 && platform::started_in_a_console_of_its_own()) {
    platform::write_to_standard_error(DOUBLE_CLICK_TEXT);
    platform::wait_for_a_key();
    return {EXIT_COMPLETE};
  }
  const CommandLine command = read_command_line(argc, argv);
  if (command.action != CommandLine::Action::run) {
    return {answer_request(command, closed.output)};
  }
  // Everything the command line asks is worked out before anything is touched; the plan
  // outlives the run.
  const PlannedRun planned = make_run_plan(command, output_facts(command, closed.output));
  if (!planned.plan) {
    return refuse_usage(planned.problem);
  }
  const RunPlan& plan = *planned.plan;
  if (const auto problem = enter_run_directory(plan)) {
    return refuse_usage(*problem);
  }
  platform::ignore_write_failure_signals();
  static core::BreakRequest breaks;
  break_target = &breaks;
  const platform::BreakSignalHandler break_key(record_break, pending_break_signal);
  const std::unique_ptr<platform::FileSystem> host_files = platform::host_file_system();
  platform::FileSystem& files = *host_files;
  // The directory is read once, before anything is opened.
  static driver::BookNames names;
  driver::find_book_names(files, names);
  if (!directory_holds_books(files, names, plan)) {
    return {EXIT_USAGE};
  }
  return run_on_console(plan, files, breaks, names);
}

}  // namespace

RunEnd run_frame(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks,
                 const driver::BookNames& names, const output::SquashTarget& target) {
  std::optional<driver::RunState> state;
  RunEnd end{EXIT_COMPLETE};
  try {
    try {
      try {
        state.emplace(files, console, breaks, names, target);
      } catch (const std::bad_alloc&) {
        core::raise_run_error(core::OUT_OF_MEMORY, core::STEP_RUN_MEMORY);
      }
      try {
        driver::run_conversion(*state);
      } catch (const std::bad_alloc&) {
        // The run took its memory with its state; only the console may still ask for
        // some, to show what it shows.
        core::raise_run_error(core::OUT_OF_MEMORY, core::STEP_PROGRESS_TEXT);
      }
      try {
        show_run_notice(console, unmapped_bytes_notice(*state));
      } catch (const std::bad_alloc&) {
        // The run is complete; only what it would tell of its bytes is lost.
      }
    } catch (const core::RunError& error) {
      end = {error.number};
      try {
        show_failure_message(console, error,
                             state ? driver::file_at_step(*state, error.step) : std::string_view());
      } catch (const std::bad_alloc&) {
        // A console with no memory left shows no message; the status still tells.
      }
    }
  } catch (const core::RunBreak& request) {
    // The keys typed ahead of a break are not for whatever reads the terminal next.
    console.discard_typeahead();
    end = ended_by(request);
  }
  // A line the console held back when a break came between its texts goes out now.
  try {
    console.show_held_text();
  } catch (const core::RunBreak& request) {
    if (end.break_signal == 0) {
      end = ended_by(request);
    }
  }
  if (state) {
    close_open_channels(*state);
  }
  return end;
}

int run_program(platform::FileSystem& files, output::Console& console, core::BreakRequest& breaks) {
  driver::BookNames names;
  driver::find_book_names(files, names);
  return run_frame(files, console, breaks, names).status;
}

RunEnd run_on_terminal(platform::Terminal& terminal, platform::FileSystem& files,
                       core::BreakRequest& breaks, bool (*break_pending)(),
                       const driver::BookNames& names, const output::SquashTarget& target) {
  // A break made before the console is taken over is not for this run; one made while
  // it is taken over ends the run at its start.
  breaks.take();
  platform::JobControl* const job_control = platform::job_control_of(terminal);
  if (job_control != nullptr) {
    job_control->watch_signals(break_pending);
  }
  const output::ScreenSize size = output::screen_size_of(terminal.size());
  output::TerminalPainter painter(terminal, size, breaks);
  terminal.set_run_modes();
  std::optional<output::ScreenConsole> console;
  RunEnd end{EXIT_COMPLETE};
  try {
    painter.begin();
    output::ScreenPosition start{size.rows, 1};
    if (const auto found = terminal.ask_cursor()) {
      start = {std::clamp(found->row, 1, size.rows), std::clamp(found->column, 1, size.columns)};
    } else {
      painter.make_room_at_bottom();
    }
    console.emplace(size, start, painter, [&terminal] { terminal.discard_input(); });
    end = run_frame(files, *console, breaks, names, target);
  } catch (const core::RunBreak& request) {
    terminal.discard_input();
    end = ended_by(request);
  }
  // After a break nothing waits for the terminal: what it does not take at once goes.
  const platform::Wait wait =
      end.break_signal != 0 ? platform::Wait::never : platform::Wait::for_room;
  if (console) {
    painter.hand_back(console->screen().cursor(), console->screen().wrap_pending(), wait);
  } else {
    painter.show_cursor(wait);
  }
  // The modes go back while the signals are still watched, so that no signal finds the
  // terminal with the run's modes and nobody to put them back.
  terminal.restore_modes();
  if (job_control != nullptr) {
    job_control->unwatch_signals();
  }
  return end;
}

int start_program(int argc, char** argv) {
  if (!has_memory_to_start()) {
    return out_of_memory_at_start().status;
  }
  RunEnd end;
  try {
    end = run_on_host(argc, argv);
  } catch (const std::bad_alloc&) {
    // No memory for the start-up itself (the command line, the console): nothing has
    // been opened yet.
    end = out_of_memory_at_start();
  }
  if (end.break_signal != 0) {
    platform::end_by_signal(end.break_signal);
  }
  return end.status;
}

}  // namespace squash::app
