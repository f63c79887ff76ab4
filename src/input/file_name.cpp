/*
 * Cuts a file name to the length limit, makes its letters a to z upper case, and raises a run
 * error at the caller's step when the result is empty or holds a wildcard.
 */
#include "input/file_name.hpp"

namespace squash::input {

std::string prepare_file_name(std::string_view name, frame::Location location) {
  // The cut comes before the wildcard check, so a '*' or '?' beyond the limit is dropped, not
  // refused.
  std::string prepared(name.substr(0, MAX_FILE_NAME_LENGTH));
  for (char& c : prepared) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (prepared.empty() || prepared.find_first_of("*?") != std::string::npos) {
    frame::raise_run_error(frame::BAD_FILE_NAME, location);
  }
  return prepared;
}

}  // namespace squash::input
