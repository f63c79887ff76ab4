#pragma once
// For tests that cut SQUASH short: the SQUASH a complete run over a corpus must give,
// and which write of the run each of its bytes belongs to, so that a cut at any byte
// names the step it meets. Worked out from the corpus itself, not by running the
// program, so that it holds however the program groups its writes.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.hpp"
#include "driver/catalogue.hpp"
#include "driver/record_count.hpp"
#include "input/book_file.hpp"
#include "input/record_cleanup.hpp"

namespace squash::testkit {

struct SquashPiece {
  std::size_t end;  // offset just past the piece's last byte
  core::Step step;
};

struct CleanRun {
  std::string squash;
  std::vector<SquashPiece> pieces;  // every text and line end of SQUASH, in order

  // The step whose write holds byte `offset`: where a disk that takes only `offset`
  // bytes stops the run.
  core::Step location_of_byte(std::size_t offset) const {
    for (const SquashPiece& piece : pieces) {
      if (offset < piece.end) {
        return piece.step;
      }
    }
    return 0;
  }
};

// Per book in catalogue order: the heading and its line end, then for every record from
// record 2 on whose cleaned text is not empty, the text and its line end. Stops after
// the heading of a book too large to convert.
inline CleanRun clean_run_of(const std::map<std::string, std::string>& corpus) {
  CleanRun run;
  const auto add = [&run](std::string_view bytes, core::Step step) {
    run.squash += bytes;
    run.pieces.push_back({run.squash.size(), step});
  };
  for (const driver::BookEntry& row : driver::book_catalogue) {
    add(row.heading, core::STEP_WRITE_HEADING);
    add("\r\n", core::STEP_WRITE_HEADING_END);
    const auto found = corpus.find(std::string(row.file_key));
    if (found == corpus.end()) {
      continue;
    }
    const std::string& bytes = found->second;
    const std::int64_t count =
        driver::record_count_for_length(static_cast<std::int64_t>(bytes.size()));
    if (count > driver::MAX_RECORD_COUNT) {
      break;
    }
    for (std::int64_t number = 2; number <= count; ++number) {
      input::Record record{};
      const auto start = static_cast<std::size_t>((number - 1) * input::RECORD_LENGTH);
      const std::size_t length = std::min(record.size(), bytes.size() - start);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), length, record.begin());
      const std::string_view text = input::clean_record_text(record);
      if (!text.empty()) {
        add(text, core::STEP_WRITE_TEXT);
        add("\r\n", core::STEP_WRITE_TEXT_END);
      }
    }
  }
  return run;
}

}  // namespace squash::testkit
