#pragma once
// The console writer: the one component that shows text to the person running the program.

#include <cstddef>
#include <string_view>

#include "core/break_request.hpp"

namespace squash::output {

inline constexpr std::string_view PROGRESS_PREFIX = "Working on file ";

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Shows every character of `text` (UTF-8) at the cursor, as a character (none is
  // obeyed), and leaves the cursor behind it. Cannot fail. An empty text changes nothing.
  virtual void put_text(std::string_view text) = 0;

  // Moves the cursor to the start of the next line. Cannot fail.
  virtual void end_line() = 0;

  // The fit rule before `text`: starts a new line first when the text would run past
  // the last column but its cells fit on an empty row. Nothing on a console that has no
  // width.
  virtual void fit(std::string_view text) = 0;

  // The failure message begins: what follows is shown on every console, a quiet one too.
  virtual void begin_failure_message() {}

  // Ends the failure message, which has just been shown.
  virtual void end_failure_message() = 0;

  // Throws away the keys typed ahead, after a break.
  virtual void discard_typeahead() = 0;

  // Shows at once whatever text the console still holds back (a line not yet ended): at
  // the run's end, whatever ended it. May end the run by a break as a text does.
  virtual void show_held_text() {}

  // A moment in a long stretch of the run's work (after each block of records): a line
  // the console holds back for a moment, so that lines that come close together are
  // drawn in one go, goes out once its moment has passed. Never ends the run: a break
  // that comes while it waits for the display is met at the next break point.
  virtual void tick() {}

  // The run may now wait on a medium for long (it opens a book that the host does not
  // know to be in its cache): a line held back goes out now, as at a line's end without
  // a batch, so that the line of a book on a slow medium shows while the book is read.
  virtual void show_before_wait() {}
};

// The console output of the run: a break point, the fit rule, then the text.
void console_write_text(Console& console, core::BreakRequest& request, std::string_view text);

// "Working on file " and the key, each through console_write_text, then a line end.
void write_progress_line(Console& console, core::BreakRequest& request, std::string_view file_key);

}  // namespace squash::output
