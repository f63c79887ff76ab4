#pragma once
// The rules that every file name passes before it reaches the platform.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/run_error.hpp"

namespace squash::core {

// The longest name handed to the platform; a longer one is cut to this many bytes.
inline constexpr std::size_t MAX_FILE_NAME_LENGTH = 255;

// `name` cut to MAX_FILE_NAME_LENGTH bytes with a..z made A..Z and every other byte kept:
// a bare name in the current directory. An empty name, or one holding '*' or '?', is
// run error 64 at `step`.
std::string prepare_file_name(std::string_view name, core::Step step);

}  // namespace squash::core
