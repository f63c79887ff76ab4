// The book names: any bytes as an entry of the directory are a spelling of a book's key
// exactly when the rules, written here apart from the code, say so: the key in any case,
// with a disc's empty extension ("GENES.") and version (";1" to ";99999") or not.

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

#include "driver/book_names.hpp"
#include "driver/catalogue.hpp"

namespace {

// A name as a disc without Rock Ridge gives it: the name, a dot of an empty extension or
// not, a version of one to five digits or not.
bool spelled_by_the_rules(const std::string& name) {
  static const std::regex disc_form("^([A-Za-z0-9]+)\\.?(;[0-9]{1,5})?$");
  std::smatch parts;
  if (!std::regex_match(name, parts, disc_form)) {
    return false;
  }
  std::string upper = parts[1].str();
  for (char& c : upper) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    if (row.file_key == upper) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (squash::driver::is_spelling_of_a_key(name) != spelled_by_the_rules(name)) {
    __builtin_trap();
  }
  return 0;
}
