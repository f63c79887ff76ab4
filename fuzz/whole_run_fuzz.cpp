// A whole run on the in-memory file system, from any bytes: books of any length and bytes
// under their keys in any case or as a disc names them, some missing; the run must end
// complete with the SQUASH the model of the rules gives, every missing book created empty.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "app/program.hpp"
#include "core/break_request.hpp"
#include "driver/catalogue.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/squash_pieces.hpp"

namespace {

// Reads the fuzzer's bytes in order; zeros past their end.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::string take(std::size_t count) {
    std::string taken;
    for (std::size_t i = 0; i < count && at_ < size_; ++i) {
      taken += static_cast<char>(data_[at_++]);
    }
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// `key` spelt as the fuzzer's `choice` says: as it is, in small letters, mixed, or as a
// disc gives it.
std::string spelling(std::string key, std::uint8_t choice) {
  switch (choice % 6) {
    case 1:
      for (char& c : key) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      }
      return key;
    case 2:
      key[0] = static_cast<char>(key[0] >= 'A' && key[0] <= 'Z' ? key[0] - 'A' + 'a' : key[0]);
      return key;
    case 3:
      return key + ".;1";
    case 4:
      return key + ";1";
    case 5:
      return key + ".";
    default:
      return key;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Most of a record a book from a few bytes, so that every book can be reached.
  constexpr std::size_t MOST_BYTES_A_BOOK = 400;
  Bytes bytes(data, size);
  std::map<std::string, std::string> corpus;  // by key
  squash::testkit::MemoryFileSystem disk;
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    const std::uint8_t choice = bytes.next();
    if (choice % 4 == 0) {
      continue;  // missing
    }
    const std::string key(row.file_key);
    const std::string text = bytes.take(bytes.next() * MOST_BYTES_A_BOOK / 256);
    corpus[key] = text;
    disk.put_bytes(spelling(key, static_cast<std::uint8_t>(choice / 4)), text);
  }
  squash::testkit::RecordingConsole console;
  squash::core::BreakRequest breaks;
  const int status = squash::app::run_program(disk, console, breaks);
  const std::string wanted = squash::testkit::clean_run_of(corpus).squash;
  if (status != squash::app::EXIT_COMPLETE || disk.bytes_of("SQUASH") != wanted) {
    __builtin_trap();
  }
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    const std::string key(row.file_key);
    if (!corpus.contains(key) && disk.bytes_of(key) != std::string()) {
      __builtin_trap();  // a missing book is created empty, under its key
    }
  }
  return 0;
}
