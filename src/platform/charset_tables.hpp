#pragma once
// The tables --from decodes the books by, the same on every host: made by
// scripts/make-charset-tables from glibc's iconv and kept in the tree
// (charset_tables_data.cpp), checked against iconv by CI.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/charset.hpp"

namespace squash::platform {

// A table entry for a byte that has no character in the set.
inline constexpr std::uint16_t TABLE_NO_CHARACTER = 0xFFFF;

// What each byte value of a single-byte set stands for.
using CharsetTable = std::array<std::uint16_t, BYTE_VALUES>;

// A name iconv knows, in capitals, what the set is, and for a single-byte one the index
// of its table.
struct CharsetName {
  std::string_view name;
  CharsetVerdict verdict;
  std::uint16_t table;
};

extern const std::span<const CharsetTable> CHARSET_TABLES;
// Sorted by name.
extern const std::span<const CharsetName> CHARSET_NAMES;

}  // namespace squash::platform
