// The record cleanup on any 80 bytes: both ways of it (a machine word at a time, sixteen
// bytes at a time) give the text a byte-by-byte reading of the rules gives, a view into
// the record itself. The record is a block of its own, so that a read past it is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "input/record_cleanup.hpp"
#include "testkit/squash_pieces.hpp"

namespace {

using squash::input::RECORD_LENGTH;

// The rules as the test model writes them, byte by byte: from the first byte that is no
// blank to the last.
std::string_view reference(std::span<const char, RECORD_LENGTH> record) {
  return squash::testkit::model::without_outer_blanks(
      std::string_view(record.data(), record.size()));
}

void expect_same(std::string_view got, std::string_view wanted) {
  // Empty texts may point anywhere; others must be the same bytes of the record.
  if (got.size() != wanted.size() || (!wanted.empty() && got.data() != wanted.data())) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < RECORD_LENGTH) {
    return 0;
  }
  const std::unique_ptr<char[]> block(new char[RECORD_LENGTH]);
  std::memcpy(block.get(), data, RECORD_LENGTH);
  const std::span<const char, RECORD_LENGTH> record(block.get(), RECORD_LENGTH);
  const std::string_view wanted = reference(record);
  expect_same(squash::input::clean_record_text(record), wanted);
  expect_same(squash::input::clean_record_text_by_words(record), wanted);
#if SQUASH_SSE2
  expect_same(squash::input::clean_record_text_by_vectors(record), wanted);
#endif
#if SQUASH_AVX2
  if (squash::core::processor_has_avx2()) {
    expect_same(squash::input::clean_record_text_by_wide_vectors(record), wanted);
  }
#endif
  return 0;
}
