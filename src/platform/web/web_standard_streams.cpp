// Standard error is the page's text pane; standard output too, unless the page names a
// file of the folder for it.

#include "platform/standard_streams.hpp"

#include "platform/web/web_page.hpp"

namespace squash::platform {

namespace {

constexpr int STANDARD_OUTPUT_STREAM = 1;
constexpr int STANDARD_ERROR_STREAM = 2;

}  // namespace

ClosedStreams fill_closed_standard_streams() {
  return {};
}

void write_to_standard_error(std::string_view bytes) {
  squash_page_text(STANDARD_ERROR_STREAM, bytes.data(), bytes.size());
}

StreamWrite write_to_standard_error(std::string_view bytes,
                                    const std::function<bool()>& /*give_up*/) {
  // The page takes every text at once: nothing waits for room.
  write_to_standard_error(bytes);
  return StreamWrite::whole;
}

std::optional<std::string> write_to_standard_output(std::string_view bytes) {
  squash_page_text(STANDARD_OUTPUT_STREAM, bytes.data(), bytes.size());
  return std::nullopt;
}

std::string closed_stream_words() {
  return "Bad file descriptor";
}

}  // namespace squash::platform
