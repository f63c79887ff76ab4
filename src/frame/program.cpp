#include "frame/program.hpp"

#include "driver/conversion_run.hpp"
#include "frame/failure_message.hpp"
#include "output/stream_console.hpp"
#include "platform/posix_file_system.hpp"
#include "platform/process.hpp"

namespace squash::frame {
namespace {

// Closes every channel still open, the most recently opened first, by the steps of its
// own close. The first close that fails ends this step without a word; what is left
// open then goes with the process.
void close_open_channels(driver::RunState& state) {
  try {
    input::close_book_file(state.book);
    output::close_squash_file(state.squash);
  } catch (const RunError&) {
  }
}

}  // namespace

int run_program(platform::FileSystem& files, output::Console& console, BreakRequest& breaks) {
  driver::RunState state(files, console, breaks);
  int status = EXIT_COMPLETE;
  try {
    driver::run_conversion(state);
  } catch (const RunError& error) {
    show_failure_message(console, error);
    status = error.number;
  } catch (const RunBreak& request) {
    status = BREAK_EXIT_BASE + request.cause;
  }
  close_open_channels(state);
  return status;
}

int start_program(int /*argc*/, char** /*argv*/) {
  platform::ignore_file_size_signal();
  platform::PosixFileSystem files;
  output::StreamConsole console;
  BreakRequest breaks;
  return run_program(files, console, breaks);
}

}  // namespace squash::frame
