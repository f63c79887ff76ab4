#pragma once
// Record line texts for tests of the squash file, made as the run makes them: from a window
// of a whole record's bytes.

#include <cstddef>
#include <span>
#include <string>

#include "output/squash_file.hpp"

namespace squash::testkit {

// The text of `length` bytes at `at` of `bytes`, which must hold a whole record's bytes
// from there.
inline output::RecordText record_text_in(const std::string& bytes, std::size_t at,
                                         std::size_t length) {
  return {std::span<const char>(bytes).subspan(at).first<output::RECORD_LINE_COPY>(), length};
}

}  // namespace squash::testkit
