#include "input/record_cleanup.hpp"

namespace squash::input {

std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record) {
  std::string_view text(record.data(), record.size());
  const auto last = text.find_last_not_of(BLANK);
  if (last == std::string_view::npos) {
    return {};
  }
  text = text.substr(0, last + 1);
  return text.substr(text.find_first_not_of(BLANK));
}

}  // namespace squash::input
