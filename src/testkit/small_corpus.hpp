#pragma once
// A small set of book record files with edge lengths and mixed bytes, and the SQUASH
// that a complete run over it must give, written out by hand.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "driver/catalogue.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::testkit::fixture {

// `text` padded with blanks to one 80-byte record.
inline std::string record(std::string_view text) {
  std::string r(text);
  r.resize(80, ' ');
  return r;
}

inline std::string zeros(std::size_t n) {
  return std::string(n, '\0');
}

// The book record files present; every other book is missing.
inline std::map<std::string, std::string> small_corpus() {
  using namespace std::string_literals;
  return {
      // Whole records: an indented line, an all-blank record, inner blanks kept.
      {"GENES", record("RECORD ONE IS NEVER SHOWN") + record("   In the start   ") + record("") +
                    record("two   words")},
      // 120 bytes: record 2 is the last 40 bytes and 40 zero bytes.
      {"EXODU", record("HEAD") + std::string("  tail  ").append(32, ' ')},
      // 200 bytes: record 2 only; the last 40 bytes are never read.
      {"LEVIT", record("HEAD") + record("kept") + std::string("dropped").append(33, ' ')},
      // 239 bytes: record 3 is the last 79 bytes and one zero byte.
      {"NUMBE", record("HEAD") + record("second") + std::string(" third").append(73, 'x')},
      // Record 1 alone.
      {"DEUTE", record("ONLY THE FIRST RECORD")},
      // 280 bytes: record 3 all blanks, record 4 forty blanks and forty zero bytes.
      {"JOSHU", record("HEAD") + record("a") + record("") + std::string(40, ' ')},
      // Bytes that are data like any other.
      {"JUDGE", record("HEAD") + record("\tnul\0cr\rlf\n"s + "eof\x1A" + "hi\xFF\x80" + " end")},
      // Empty, but there.
      {"ISAMU", ""},
      // Record 2 with no blank at either end fills all 80 bytes.
      {"REVEL", record("HEAD") + std::string(79, 'z') + "!"},
  };
}

// Books whose records hold every byte value: GENES each of the 256 values in turn, at
// the start, inside and at the end of its records; EXODU and RUTH random bytes, a third
// of them blanks, each with a partial last record that the zero fill completes. The same
// bytes on every call.
inline std::map<std::string, std::string> every_byte_corpus() {
  std::string genes = record("RECORD ONE IS NEVER SHOWN");
  for (int record_number = 0; record_number < 8; ++record_number) {
    for (int at = 0; at < 80; ++at) {
      genes += static_cast<char>((record_number * 80 + at * 3) % 256);
    }
  }
  std::uint32_t state = 20261220;
  const auto random_book = [&state](std::size_t length) {
    std::string bytes;
    for (std::size_t at = 0; at < length; ++at) {
      state = state * 1664525u + 1013904223u;
      const unsigned value = state >> 24;
      bytes += value % 3 == 0 ? ' ' : static_cast<char>(value);
    }
    return bytes;
  };
  return {{"GENES", genes}, {"EXODU", random_book(3010)}, {"RUTH", random_book(1250)}};
}

// What a complete run over small_corpus() writes to SQUASH.
inline std::string small_corpus_squash() {
  using namespace std::string_literals;
  return "GENESIS\r\n"
         "In the start\r\n"
         "two   words\r\n"
         "EXODUS\r\n"
         "tail" +
         std::string(34, ' ') + zeros(40) +
         "\r\n"
         "LEVITICUS\r\n"
         "kept\r\n"
         "NUMBERS\r\n"
         "second\r\n"
         "third" +
         std::string(73, 'x') + zeros(1) +
         "\r\n"
         "DEUTERONOMY\r\n"
         "JOSHUA\r\n"
         "a\r\n" +
         zeros(40) +
         "\r\n"
         "JUDGES\r\n"
         "\tnul\0cr\rlf\neof\x1Ahi\xFF\x80 end\r\n"s
         "RUTH\r\n"
         "I SAMUEL\r\n"
         "II SAMUEL\r\n"
         "I KINGS\r\n"
         "II KINGS\r\n"
         "I CHRONICLES\r\n"
         "II CHRONICLES\r\n"
         "EZRA\r\n"
         "NEHEMIAH\r\n"
         "ESTHER\r\n"
         "JOB\r\n"
         "PSALMS\r\n"
         "PROVERBS\r\n"
         "ECCLESIASTES\r\n"
         "SONG OF SOLOMON\r\n"
         "ISAIAH\r\n"
         "JEREMIAH\r\n"
         "LAMENTATIONS\r\n"
         "EZEKIEL\r\n"
         "DANIEL\r\n"
         "HOSEA\r\n"
         "JOEL\r\n"
         "AMOS\r\n"
         "OBADIAH\r\n"
         "JONAH\r\n"
         "MICAH\r\n"
         "NAHUM\r\n"
         "HABAKKUK\r\n"
         "ZEPHANIAH\r\n"
         "HAGGAI\r\n"
         "ZECHARIAH\r\n"
         "MALACHI\r\n"
         "MATTHEW\r\n"
         "MARK\r\n"
         "LUKE\r\n"
         "JOHN\r\n"
         "ACTS\r\n"
         "ROMANS\r\n"
         "I CORINTHIANS\r\n"
         "II CORINTHIANS\r\n"
         "GALATIANS\r\n"
         "EPHESIANS\r\n"
         "PHILIPPIANS\r\n"
         "COLOSSIANS\r\n"
         "I THESSALONIANS\r\n"
         "II THESSALONIANS\r\n"
         "I TIMOTHY\r\n"
         "II TIMOTHY\r\n"
         "TITUS\r\n"
         "PHILEMON\r\n"
         "HEBREWS\r\n"
         "JAMES\r\n"
         "I PETER\r\n"
         "II PETER\r\n"
         "I JOHN\r\n"
         "II JOHN\r\n"
         "III JOHN\r\n"
         "JUDE\r\n"
         "REVELATION\r\n" +
         std::string(79, 'z') + "!\r\n";
}

// The progress lines of a complete run, as a recording console shows them.
inline std::string all_progress_lines() {
  std::string lines;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    lines += progress_line(row.file_key) + "\n";
  }
  return lines;
}

// The first `books` of those lines: what a run shows when it stops before book
// `books` + 1's progress line.
inline std::string progress_lines(std::size_t books) {
  const std::string all = all_progress_lines();
  std::size_t end = 0;
  for (std::size_t i = 0; i < books; ++i) {
    end = all.find('\n', end) + 1;
  }
  return all.substr(0, end);
}

// The position of `book_key` in the catalogue, from 0 for the first book.
inline std::size_t book_index(std::string_view book_key) {
  std::size_t i = 0;
  while (i < driver::book_catalogue.size() && driver::book_catalogue[i].file_key != book_key) {
    ++i;
  }
  return i;
}

// SQUASH of a run over small_corpus() with its first `books` books whole and nothing
// after: what a run that stopped before book `books` + 1 leaves.
inline std::string small_corpus_squash_of_first(std::size_t books) {
  const std::string all = small_corpus_squash();
  if (books >= driver::book_catalogue.size()) {
    return all;
  }
  const std::string next_heading(driver::book_catalogue[books].heading);
  return all.substr(0, all.find(next_heading + "\r\n"));
}

// SQUASH of a run over small_corpus() that stopped as `book_key`'s file was opened.
inline std::string small_corpus_squash_before(std::string_view book_key) {
  return small_corpus_squash_of_first(book_index(book_key));
}

// Writes the files of small_corpus() into `dir`, replacing what stands under their names.
inline void write_small_corpus(const std::filesystem::path& dir) {
  for (const auto& [name, bytes] : small_corpus()) {
    std::filesystem::remove(dir / name);
    write_file(dir / name, bytes);
  }
}

// Puts the files of small_corpus() on an in-memory file system.
template <class Disk>
void put_small_corpus(Disk& disk) {
  for (const auto& [name, bytes] : small_corpus()) {
    disk.put_bytes(name, bytes);
  }
}

}  // namespace squash::testkit::fixture
