#pragma once
// A conversion for tests on doubles: made from the model's decoding of a set, so that
// no test on a double asks the host's converter.

#include <stdexcept>
#include <string>
#include <string_view>

#include "output/text_conversion.hpp"
#include "testkit/charset_model.hpp"

namespace squash::testkit {

inline const model::CharsetTable& model_table(std::string_view name) {
  for (const model::CharsetTable& table : model::CHARSET_TABLES) {
    if (table.name == name) {
      return table;
    }
  }
  throw std::logic_error("no model table " + std::string(name));
}

inline output::TextConversion model_conversion(std::string_view name) {
  platform::CharsetDecoding decoding;
  decoding.verdict = platform::CharsetVerdict::single_byte;
  const model::CharsetTable& table = model_table(name);
  for (std::size_t byte = 0; byte < decoding.characters.size(); ++byte) {
    decoding.characters[byte] =
        table.characters[byte] == model::NONE ? platform::NO_CHARACTER : table.characters[byte];
  }
  return output::make_text_conversion(decoding, name);
}

}  // namespace squash::testkit
