/*
 * Cuts first and checks last, so a wildcard beyond byte 255 is dropped without an error.
 */
#include "core/file_name.hpp"

namespace squash::core {

std::string prepare_file_name(std::string_view name, core::Step step) {
  std::string prepared(name.substr(0, MAX_FILE_NAME_LENGTH));
  for (char& c : prepared) {
    // A plain range test, so no locale can alter other bytes.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (prepared.empty() || prepared.find_first_of("*?") != std::string::npos) {
    core::raise_run_error(core::BAD_FILE_NAME, step);
  }
  return prepared;
}

}  // namespace squash::core
