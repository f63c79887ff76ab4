#pragma once
// The progress line as the rules write it, apart from the program's code: a test that
// expects a progress line takes it from here, so that a change of the line's form is one
// change in the program and one here, and breaks only the tests that are about the line.

#include <string>
#include <string_view>

namespace squash::testkit {

// How every progress line starts, whatever its book.
inline const std::string PROGRESS_START = "Working on file ";

// The progress line of the book `key`, without the line end.
inline std::string progress_line(std::string_view key) {
  return PROGRESS_START + std::string(key);
}

}  // namespace squash::testkit
