#pragma once
// The book catalogue: the 66 books in the order their text stands in the squash file.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/run_error.hpp"

namespace squash::driver {

inline constexpr int BOOK_COUNT = 66;
// The catalogue is read as a flat row of items: key, heading, key, heading, ...
inline constexpr int CATALOGUE_ITEM_COUNT = 2 * BOOK_COUNT;

struct BookEntry {
  std::string_view file_key;  // names the book record file; 3 to 5 characters
  std::string_view heading;   // the book's heading line; 3 to 16 characters
};

// Every row, in catalogue order.
extern const std::array<BookEntry, BOOK_COUNT> book_catalogue;

// The position of the next unread item; only ever moves forward.
struct CatalogueCursor {
  int next_item = 0;
};

// The item at the cursor, then moves the cursor past it. When every item has been read
// this is run error 4 at `step`.
std::string_view read_catalogue_item(CatalogueCursor& cursor, core::Step step);

}  // namespace squash::driver
