#pragma once
// The console where there is no terminal: a plain stream of lines on standard error.

#include <array>
#include <cstddef>

#include "output/console.hpp"

namespace squash::output {

// The texts of a line are held until the line ends, and each line goes out whole, in one
// write, with "\n"; there is no width, so no wrapping and no fit rule. The failure
// message gets a closing "\n" so that logs stay line by line. What a line holds when
// the run ends otherwise (a break between two of its texts) goes out then. A write
// waits while standard error takes nothing; a break that comes meanwhile ends the run
// there (throws core::RunBreak).
class StreamConsole final : public Console {
 public:
  // `breaks` must outlive the console.
  explicit StreamConsole(core::BreakRequest& breaks) : breaks_(breaks) {}
  void put_text(std::string_view text) override;
  void end_line() override;
  void fit(std::string_view) override {}
  void end_failure_message() override;
  void discard_typeahead() override {}
  void show_held_text() override;

 private:
  // Adds `bytes` to the line held; false, holding nothing more, when they do not fit.
  bool hold(std::string_view bytes);
  // Writes the line held and then `bytes`, in one write when they fit the line's room.
  void write_line(std::string_view bytes);
  void write(std::string_view bytes);

  // Room for a line: a progress line, or an explanation with the longest names, whole.
  static constexpr std::size_t LINE_ROOM = 1024;

  core::BreakRequest& breaks_;
  std::array<char, LINE_ROOM> line_{};
  std::size_t held_ = 0;  // bytes of the line held in line_
};

}  // namespace squash::output
