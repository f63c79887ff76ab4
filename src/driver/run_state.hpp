#pragma once
// Everything one run works with, from its start to its shutdown.

#include "driver/catalogue.hpp"
#include "frame/break_request.hpp"
#include "input/book_file.hpp"
#include "output/console.hpp"
#include "output/squash_file.hpp"
#include "platform/file_system.hpp"

namespace squash::driver {

struct RunState {
  RunState(platform::FileSystem& file_system, output::Console& screen, frame::BreakRequest& breaks)
      : files(file_system), console(screen), break_request(breaks) {}

  platform::FileSystem& files;
  output::Console& console;
  frame::BreakRequest& break_request;
  output::SquashChannel squash{files, std::nullopt};
  input::BookChannel book{files, std::nullopt};
  CatalogueCursor catalogue;
};

}  // namespace squash::driver
