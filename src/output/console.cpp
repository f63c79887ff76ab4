/*
 * Sends text to whichever console it is given, in pieces that each pass a break point first.
 */
#include "output/console.hpp"

namespace squash::output {

void console_write_text(Console& console, core::BreakRequest& request, std::string_view text) {
  core::break_point(request);
  console.fit(text);
  console.put_text(text);
}

void write_progress_line(Console& console, core::BreakRequest& request, std::string_view file_key) {
  console_write_text(console, request, PROGRESS_PREFIX);
  // Fitted apart from the prefix, so the key alone may move to a new row.
  console_write_text(console, request, file_key);
  console.end_line();
}

}  // namespace squash::output
