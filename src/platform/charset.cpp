// The books' character set looked up in the tables made from glibc's iconv.

#include "platform/charset.hpp"

#include <algorithm>
#include <string>

#include "platform/charset_tables.hpp"

namespace squash::platform {
namespace {

// Changes only a-z, whatever the locale, so "cp037" becomes "CP037", as the table spells its
// names.
char capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

CharsetDecoding decode_charset(std::string_view name) {
  CharsetDecoding decoding;
  if (!is_plain_charset_name(name)) {
    return decoding;
  }
  std::string wanted(name);
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), capital);
  // The binary search relies on CHARSET_NAMES being sorted by the same byte order as this
  // comparison.
  const auto found = std::lower_bound(
      CHARSET_NAMES.begin(), CHARSET_NAMES.end(), wanted,
      [](const CharsetName& known, const std::string& key) { return known.name < key; });
  // For an absent name the search stops at the next greater one or at the end, hence both tests,
  // the end first.
  if (found == CHARSET_NAMES.end() || found->name != wanted) {
    return decoding;
  }
  decoding.verdict = found->verdict;
  // Other verdicts have no table to index, so their characters stay zero.
  if (found->verdict == CharsetVerdict::single_byte) {
    const CharsetTable& table = CHARSET_TABLES[found->table];
    for (std::size_t byte = 0; byte < BYTE_VALUES; ++byte) {
      // The 16-bit marker 0xFFFF must be widened to 0xFFFFFFFF, or it would pass for code point
      // U+FFFF.
      decoding.characters[byte] =
          table[byte] == TABLE_NO_CHARACTER ? NO_CHARACTER : char32_t{table[byte]};
    }
  }
  return decoding;
}

std::vector<std::string_view> charset_names_taken() {
  std::vector<std::string_view> taken;
  // Walking in table order keeps the result sorted.
  for (const CharsetName& known : CHARSET_NAMES) {
    if (known.verdict == CharsetVerdict::single_byte) {
      taken.push_back(known.name);
    }
  }
  return taken;
}

}  // namespace squash::platform
