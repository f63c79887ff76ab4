// What the page asks the program before a run: which of the user's files are books, by the
// program's own rule for their names.
// (Kept in the program by the link, which names it among the exported functions.)

#include "driver/book_names.hpp"

extern "C" {

// 1 when `name` (UTF-8) is a spelling of a book's key, in any case or as a disc names it.
int squash_web_is_book_name(const char* name) {
  return squash::driver::is_spelling_of_a_key(name) ? 1 : 0;
}
}
