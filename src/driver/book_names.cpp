/*
 * Matches directory entries against the catalogue's keys in a single listing, then settles for
 * each book the name it is opened by and the file id known for it. find_book_names clears the
 * result, lets BookFinder tally the spellings into `books`, and derives `names` and `ids` only
 * after the listing ends, since a later entry can still change the choice. The query functions
 * read that tally, so they need a BookNames already filled. Its arrays are all indexed by
 * catalogue position.
 */
#include "driver/book_names.hpp"

#include <algorithm>

namespace squash::driver {
namespace {

// The name with a-z made A-Z, as DOS compared names; other bytes as they are.
bool same_in_upper_case(std::string_view name, std::string_view key) {
  // Only `name` is raised, so `key` must already be upper case. The size test comes first because
  // std::equal here takes no end for `key`.
  return name.size() == key.size() &&
         std::equal(name.begin(), name.end(), key.begin(), [](char from_name, char from_key) {
           const char upper = from_name >= 'a' && from_name <= 'z'
                                  ? static_cast<char>(from_name - 'a' + 'A')
                                  : from_name;
           return upper == from_key;
         });
}

// `name` without what an ISO 9660 disc adds to a file's name that has no extension: its
// version (";1") and the dot of the empty extension, as in GENES.;1, GENES;1 and GENES.
std::string_view without_disc_suffix(std::string_view name) {
  const std::size_t semicolon = name.rfind(';');
  if (semicolon != std::string_view::npos) {
    const std::string_view version = name.substr(semicolon + 1);
    const bool digits =
        std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A semicolon without one to five digits after it belongs to the name: GENES;A comes back
    // whole and matches no key.
    if (version.empty() || version.size() > LONGEST_DISC_VERSION || !digits) {
      return name;
    }
    name = name.substr(0, semicolon);
  }
  // The version is cut first, which brings the dot to the end: GENES.;1 becomes GENES. and then
  // GENES. Only one dot goes, so GENES.. matches nothing.
  if (name.ends_with('.')) {
    name.remove_suffix(1);
  }
  return name;
}

// Whether `name` is a spelling of `key`: in any case, and as a disc names it.
bool spells(std::string_view name, std::string_view key) {
  return same_in_upper_case(without_disc_suffix(name), key);
}

class BookFinder final : public platform::NameVisitor {
 public:
  explicit BookFinder(BookNames& found) : found_(found) {}

  void visit(std::string_view name, std::optional<platform::FileId> id) override {
    // The limit, 5 + 2 + 5 = 12 bytes, is also the size of `other`, so the copy below cannot
    // overrun it.
    if (name.size() > LONGEST_SPELLING) {
      return;
    }
    for (std::size_t i = 0; i < book_catalogue.size(); ++i) {
      const std::string_view key = book_catalogue[i].file_key;
      BookSpelling& book = found_.books[i];
      if (name == key) {
        book.exact = true;
        book.exact_id = id;
      } else if (spells(name, key)) {
        // Later spellings are only counted: two or more without an exact entry make the book
        // ambiguous, and then none of their names is used.
        if (book.others++ == 0) {
          std::copy(name.begin(), name.end(), book.other.begin());
          book.other_length = name.size();
          book.other_id = id;
        }
      }
    }
  }

 private:
  BookNames& found_;
};

}  // namespace

bool is_spelling_of_a_key(std::string_view name) {
  return std::any_of(book_catalogue.begin(), book_catalogue.end(),
                     [name](const BookEntry& row) { return spells(name, row.file_key); });
}

void find_book_names(platform::FileSystem& files, BookNames& found) {
  found.books = {};
  found.listed = false;
  found.names = {};
  found.ids = {};
  BookFinder finder(found);
  found.listed = files.list_names(finder).ok();
  for (std::size_t i = 0; i < book_catalogue.size(); ++i) {
    const BookSpelling& book = found.books[i];
    // With genes alone, `others` is 1 and the book is opened as genes. With GENES beside it, or
    // with genes and Genes, the key is taken.
    const bool other = found.listed && !book.exact && book.others == 1;
    found.names[i] =
        other ? std::string_view(book.other.data(), book.other_length) : book_catalogue[i].file_key;
    found.ids[i] = other ? book.other_id : book.exact_id;
  }
}

bool is_ambiguous(const BookNames& found, std::size_t index) {
  const BookSpelling& book = found.books.at(index);
  return found.listed && !book.exact && book.others > 1;
}

bool is_listed(const BookNames& found, std::size_t index) {
  const BookSpelling& book = found.books.at(index);
  return found.listed && (book.exact || book.others == 1);
}

bool holds_any_book(platform::FileSystem& files, const BookNames& found) {
  if (found.listed) {
    // An ambiguous book counts here, though is_listed says no to it.
    return std::any_of(found.books.begin(), found.books.end(),
                       [](const BookSpelling& book) { return book.exact || book.others > 0; });
  }
  // Without a listing each key is looked up in turn, up to the first that names a file.
  return std::any_of(book_catalogue.begin(), book_catalogue.end(), [&files](const BookEntry& row) {
    return files.file_id_of(row.file_key).status.ok();
  });
}

}  // namespace squash::driver
