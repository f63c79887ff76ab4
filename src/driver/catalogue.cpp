/*
 * Holds the fixed table of books and deals it out as a flat row of items through a cursor the
 * caller owns. Row order matters beyond this table: the name search and the conversion run index
 * their arrays by it, while the run reads keys and headings in turn. Each book must therefore take
 * exactly two reads, key first, or every later book is paired with the wrong row.
 */
#include "driver/catalogue.hpp"

namespace squash::driver {

// Keys must be upper case to match at all. A list shorter than BOOK_COUNT would still compile and
// leave empty rows at the end.
const std::array<BookEntry, BOOK_COUNT> book_catalogue{{
    {"GENES", "GENESIS"},
    {"EXODU", "EXODUS"},
    {"LEVIT", "LEVITICUS"},
    {"NUMBE", "NUMBERS"},
    {"DEUTE", "DEUTERONOMY"},
    {"JOSHU", "JOSHUA"},
    {"JUDGE", "JUDGES"},
    {"RUTH", "RUTH"},
    {"ISAMU", "I SAMUEL"},
    {"IISAM", "II SAMUEL"},
    {"IKING", "I KINGS"},
    {"IIKIN", "II KINGS"},
    {"ICHRO", "I CHRONICLES"},
    {"IICHR", "II CHRONICLES"},
    {"EZRA", "EZRA"},
    {"NEHEM", "NEHEMIAH"},
    {"ESTHE", "ESTHER"},
    {"JOB", "JOB"},
    {"PSALM", "PSALMS"},
    {"PROVE", "PROVERBS"},
    {"ECCLE", "ECCLESIASTES"},
    {"SONGO", "SONG OF SOLOMON"},
    {"ISAIA", "ISAIAH"},
    {"JEREM", "JEREMIAH"},
    {"LAMEN", "LAMENTATIONS"},
    {"EZEKI", "EZEKIEL"},
    {"DANIE", "DANIEL"},
    {"HOSEA", "HOSEA"},
    {"JOEL", "JOEL"},
    {"AMOS", "AMOS"},
    {"OBADI", "OBADIAH"},
    {"JONAH", "JONAH"},
    {"MICAH", "MICAH"},
    {"NAHUM", "NAHUM"},
    {"HABAK", "HABAKKUK"},
    {"ZEPHA", "ZEPHANIAH"},
    {"HAGGA", "HAGGAI"},
    {"ZECHA", "ZECHARIAH"},
    {"MALAC", "MALACHI"},
    {"MATTH", "MATTHEW"},
    {"MARK", "MARK"},
    {"LUKE", "LUKE"},
    {"JOHN", "JOHN"},
    {"ACTS", "ACTS"},
    {"ROMAN", "ROMANS"},
    {"1CORI", "I CORINTHIANS"},
    {"2CORI", "II CORINTHIANS"},
    {"GALAT", "GALATIANS"},
    {"EPHES", "EPHESIANS"},
    {"PHILI", "PHILIPPIANS"},
    {"COLOS", "COLOSSIANS"},
    {"1THES", "I THESSALONIANS"},
    {"2THES", "II THESSALONIANS"},
    {"1TIMO", "I TIMOTHY"},
    {"2TIMO", "II TIMOTHY"},
    {"TITUS", "TITUS"},
    {"PHILE", "PHILEMON"},
    {"HEBRE", "HEBREWS"},
    {"JAMES", "JAMES"},
    {"1PETE", "I PETER"},
    {"2PETE", "II PETER"},
    {"1JOHN", "I JOHN"},
    {"2JOHN", "II JOHN"},
    {"3JOHN", "III JOHN"},
    {"JUDE", "JUDE"},
    {"REVEL", "REVELATION"},
}};

std::string_view read_catalogue_item(CatalogueCursor& cursor, core::Step step) {
  // Tested before the cursor moves, so a read after the last item fails again in the same way.
  if (cursor.next_item >= CATALOGUE_ITEM_COUNT) {
    core::raise_run_error(core::CATALOGUE_EXHAUSTED, step);
  }
  const int item = cursor.next_item++;
  // Item 7 gives row 3 and is odd, so it is the heading NUMBERS; item 8 gives row 4 and its key
  // DEUTE.
  const BookEntry& row = book_catalogue[static_cast<std::size_t>(item / 2)];
  return item % 2 == 0 ? row.file_key : row.heading;
}

}  // namespace squash::driver
