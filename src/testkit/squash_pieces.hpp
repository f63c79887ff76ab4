#pragma once
// For tests that cut SQUASH short: the SQUASH a complete run over a corpus must give,
// and which write of the run each of its bytes belongs to, so that a cut at any byte
// names the step it meets. Worked out from the corpus itself, not by running the
// program, so that it holds however the program groups its writes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_error.hpp"
#include "driver/catalogue.hpp"
#include "testkit/charset_model.hpp"

namespace squash::testkit {

struct SquashPiece {
  std::size_t end;  // offset just past the piece's last byte
  core::Step step;
};

struct CleanRun {
  std::string squash;
  std::vector<SquashPiece> pieces;  // every text and line end of SQUASH, in order
  // With a character set: how many bytes of the texts had no character in it, and the
  // keys of the books they were in, in catalogue order.
  std::size_t unmapped = 0;
  std::vector<std::string> unmapped_books;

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

// The rules of the conversion written out on their own, apart from the program's code,
// so that a fault in the program's record count or cleanup fails every test that takes
// its expected SQUASH from here, not only the program's unit tests.
namespace model {

inline constexpr std::int64_t RECORD_BYTES = 80;
inline constexpr std::int64_t LARGEST_COUNT = 32'767;

// The length divided by 80, rounded to the nearest whole number, a half to the even one.
inline std::int64_t record_count(std::int64_t length) {
  const std::int64_t whole = length / RECORD_BYTES;
  const std::int64_t rest = length % RECORD_BYTES;
  if (rest * 2 < RECORD_BYTES) {
    return whole;
  }
  if (rest * 2 > RECORD_BYTES) {
    return whole + 1;
  }
  return whole % 2 == 0 ? whole : whole + 1;
}

// The record without the blanks (0x20, and no other byte) at both of its ends.
inline std::string_view without_outer_blanks(std::string_view record) {
  std::size_t first = 0;
  while (first < record.size() && record[first] == ' ') {
    ++first;
  }
  std::size_t end = record.size();
  while (end > first && record[end - 1] == ' ') {
    --end;
  }
  return record.substr(first, end - first);
}

// The UTF-8 bytes of the code point `point`: 7 bits in one byte, 11 in two, 16 in three,
// 21 in four; the lead byte marks the count, every other byte starts with 10.
inline std::string utf8_of(char32_t point) {
  if (point <= 0x7F) {
    return std::string(1, static_cast<char>(point));
  }
  std::string tail;
  unsigned room = 0x3F;  // the bits the lead byte has left, one fewer with each tail byte
  unsigned marks = 0x80;
  do {
    tail.insert(tail.begin(), static_cast<char>(0x80 + point % 64));
    point /= 64;
    marks = marks >> 1 | 0x80;
    room >>= 1;
  } while (point > room);
  return static_cast<char>(marks | point) + tail;
}

// `text` read in the set `table`, written in UTF-8; each byte with no character is
// U+FFFD, and counted in `unmapped`.
inline std::string in_utf8(std::string_view text, const CharsetTable& table,
                           std::size_t& unmapped) {
  std::string converted;
  for (const char c : text) {
    const char32_t point = table.characters[static_cast<unsigned char>(c)];
    unmapped += point == NONE ? 1 : 0;
    converted += utf8_of(point == NONE ? 0xFFFD : point);
  }
  return converted;
}

}  // namespace model

// Per book in catalogue order: the heading and its line end (`line_end`, CR LF unless
// told), then for every record from record 2 on whose cleaned text is not empty, the
// text (in UTF-8 from the set `from`, when given) and its line end. Stops after
// the heading of a book too large to convert. Worked out by the model above.
inline CleanRun clean_run_of(const std::map<std::string, std::string>& corpus,
                             std::string_view line_end = "\r\n",
                             const model::CharsetTable* from = nullptr) {
  CleanRun run;
  const auto add = [&run](std::string_view bytes, core::Step step) {
    run.squash += bytes;
    run.pieces.push_back({run.squash.size(), step});
  };
  for (const driver::BookEntry& row : driver::book_catalogue) {
    add(row.heading, core::STEP_WRITE_HEADING);
    add(line_end, core::STEP_WRITE_HEADING_END);
    const auto found = corpus.find(std::string(row.file_key));
    if (found == corpus.end()) {
      continue;
    }
    const std::string& bytes = found->second;
    const std::int64_t count = model::record_count(static_cast<std::int64_t>(bytes.size()));
    if (count > model::LARGEST_COUNT) {
      break;
    }
    for (std::int64_t number = 2; number <= count; ++number) {
      // The record's bytes as far as the file has them, then zero bytes up to 80.
      const auto start = static_cast<std::size_t>((number - 1) * model::RECORD_BYTES);
      std::string record = bytes.substr(start, static_cast<std::size_t>(model::RECORD_BYTES));
      record.resize(static_cast<std::size_t>(model::RECORD_BYTES), '\0');
      const std::string_view text = model::without_outer_blanks(record);
      if (!text.empty()) {
        const std::size_t unmapped = run.unmapped;
        add(from != nullptr ? model::in_utf8(text, *from, run.unmapped) : std::string(text),
            core::STEP_WRITE_TEXT);
        add(line_end, core::STEP_WRITE_TEXT_END);
        if (run.unmapped != unmapped &&
            (run.unmapped_books.empty() || run.unmapped_books.back() != row.file_key)) {
          run.unmapped_books.emplace_back(row.file_key);
        }
      }
    }
  }
  return run;
}

// The line, with its line end, that a complete run over the corpus of `run` ends with in
// the set `name`, when bytes had no character in it; nothing when none had.
inline std::string unmapped_notice(const CleanRun& run, std::string_view name) {
  if (run.unmapped == 0) {
    return "";
  }
  std::string books;
  for (const std::string& key : run.unmapped_books) {
    books += (books.empty() ? "" : ", ") + key;
  }
  return "squash: " + std::to_string(run.unmapped) +
         (run.unmapped == 1 ? " byte had" : " bytes had") + " no character in " +
         std::string(name) + " and " + (run.unmapped == 1 ? "was" : "were") +
         " written as U+FFFD (" + books + ")\n";
}

}  // namespace squash::testkit
