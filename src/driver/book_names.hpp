#pragma once
// Where each book of the catalogue stands in the directory, found as DOS found a name,
// whatever its case: the entry named exactly by the book's key when there is one, else
// the one entry whose name, with a-z made A-Z, is the key; a name as an ISO 9660 disc
// gives it (GENES.;1, GENES;1, GENES.) is read as the disc's own system reads it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "driver/catalogue.hpp"
#include "platform/file_system.hpp"

namespace squash::driver {

// The longest key of the catalogue.
inline constexpr std::size_t LONGEST_KEY = 5;
// The longest version an ISO 9660 disc gives a file (";32767").
inline constexpr std::size_t LONGEST_DISC_VERSION = 5;
// The longest spelling of a key: the key, the dot of an empty extension, ";" and a
// version. A longer name is no spelling of a key.
inline constexpr std::size_t LONGEST_SPELLING = LONGEST_KEY + 2 + LONGEST_DISC_VERSION;

// One book's entries in the directory.
struct BookSpelling {
  bool exact = false;  // an entry is named exactly by the key
  int others = 0;      // entries of other spellings of the key (genes, Genes, ...)
  std::array<char, LONGEST_SPELLING> other{};  // the first of them
  std::size_t other_length = 0;
  // Which file each is, where the listing told it (see NameVisitor).
  std::optional<platform::FileId> exact_id;
  std::optional<platform::FileId> other_id;
};

// Every book's entries, in catalogue order, found in one reading of the directory. Takes
// no memory beyond its own. Not copied: `names` may point into its own `books`, which a
// copy would still point into.
struct BookNames {
  BookNames() = default;
  BookNames(const BookNames&) = delete;
  BookNames& operator=(const BookNames&) = delete;
  ~BookNames() = default;

  std::array<BookSpelling, BOOK_COUNT> books{};
  // The directory could be read; when not, only the exact names are known, and a book is
  // taken under its key as it stands.
  bool listed = false;
  // The name each book is opened by, in catalogue order: its key when that entry is there
  // or no other spelling is (then it is created under its key), else its one other
  // spelling. The name of an ambiguous book is its key.
  std::array<std::string_view, BOOK_COUNT> names{};
  // Which file each of `names` is, where the listing told it without a look at the book.
  std::array<std::optional<platform::FileId>, BOOK_COUNT> ids{};
};

// Whether `name` is a spelling of a book's key in any case (GENES, genes, Genes), also as
// a disc names it (GENES.;1, genes;1, Genes.).
bool is_spelling_of_a_key(std::string_view name);

// Reads the current directory once and finds every book in it.
void find_book_names(platform::FileSystem& files, BookNames& found);

// Whether book `index` (from 0) has two or more entries and none named exactly: no one
// of them is the book.
bool is_ambiguous(const BookNames& found, std::size_t index);

// Whether the listing found book `index` (from 0) under one name: its key, or its one
// other spelling.
bool is_listed(const BookNames& found, std::size_t index);

// Whether the directory holds at least one book under any spelling. When the directory
// could not be read, whether one of the keys names a file.
bool holds_any_book(platform::FileSystem& files, const BookNames& found);

}  // namespace squash::driver
