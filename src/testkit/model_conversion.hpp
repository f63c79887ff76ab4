#pragma once
// A conversion for tests on doubles: made from the model's decoding of a set, so that
// no test on a double takes its answer from the tables under test.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// A name --from is given and the model table it names: each table by its own name, and
// some by another spelling or case.
struct CharsetName {
  std::string given;
  std::string_view model;
};

inline std::vector<CharsetName> charset_names() {
  std::vector<CharsetName> names;
  for (const model::CharsetTable& table : model::CHARSET_TABLES) {
    names.push_back({std::string(table.name), table.name});
  }
  names.push_back({"WINDOWS-1252", "CP1252"});
  names.push_back({"windows-1251", "CP1251"});
  names.push_back({"LATIN1", "ISO-8859-1"});
  names.push_back({"latin1", "ISO-8859-1"});
  names.push_back({"cp437", "CP437"});
  names.push_back({"Iso-8859-15", "ISO-8859-15"});
  return names;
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
