/*
 * Tests the catalogue both through its cursor and row by row. The cursor tests cover the
 * alternation of keys and headings and the run error after the last item; the row test covers the
 * shape and uniqueness of the table's entries.
 */
#include "driver/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace squash::driver {
namespace {

// Leaves the cursor after the items read, so a test can use up the catalogue before the read it
// examines.
std::vector<std::string> read_items(CatalogueCursor& cursor, int count) {
  std::vector<std::string> items;
  for (int i = 0; i < count; ++i) {
    items.emplace_back(read_catalogue_item(cursor, core::STEP_READ_KEY));
  }
  return items;
}

// Row n holds items 2n and 2n + 1, so item 105 is the heading of row 52. Samples from both ends
// and between would show a row lost or swapped before them.
TEST(CatalogueTest, ReadsKeysAndHeadingsInTurn) {
  CatalogueCursor cursor;
  const auto items = read_items(cursor, CATALOGUE_ITEM_COUNT);
  EXPECT_EQ(items[0], "GENES");
  EXPECT_EQ(items[1], "GENESIS");
  EXPECT_EQ(items[7], "NUMBERS") << "the 4th heading";
  EXPECT_EQ(items[8], "DEUTE") << "the 5th key";
  EXPECT_EQ(items[43], "SONG OF SOLOMON");
  EXPECT_EQ(items[105], "II THESSALONIANS");
  EXPECT_EQ(items[127], "III JOHN");
  EXPECT_EQ(items[130], "REVEL");
  EXPECT_EQ(items[131], "REVELATION") << "the 132nd item";
}

TEST(CatalogueTest, ReadingPastTheLastItemIsRunError4AtTheCallersStep) {
  CatalogueCursor cursor;
  // These reads pass STEP_READ_KEY and the failing one STEP_READ_HEADING, which shows that the
  // error carries the step of its own call.
  read_items(cursor, CATALOGUE_ITEM_COUNT);
  try {
    read_catalogue_item(cursor, core::STEP_READ_HEADING);
    // Without this the test would pass when nothing is thrown.
    FAIL() << "a 133rd read returned";
  } catch (const core::RunError& error) {
    EXPECT_EQ(error.number, core::CATALOGUE_EXHAUSTED);
    EXPECT_EQ(error.step, core::STEP_READ_HEADING);
  }
}

// Lower case is left out because name matching raises only the directory's name, never the key.
bool is_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

TEST(CatalogueTest, EveryRowHasAUsableKeyAndHeading) {
  std::set<std::string_view> keys;
  for (const BookEntry& row : book_catalogue) {
    EXPECT_GE(row.file_key.size(), 3u) << row.file_key;
    // The bound equals LONGEST_KEY, from which the room for a spelling is reckoned.
    EXPECT_LE(row.file_key.size(), 5u) << row.file_key;
    for (char c : row.file_key) {
      EXPECT_TRUE(is_key_character(c)) << row.file_key;
    }
    EXPECT_GE(row.heading.size(), 3u) << row.heading;
    EXPECT_LE(row.heading.size(), 16u) << row.heading;
    EXPECT_EQ(row.heading.find("  "), std::string_view::npos) << row.heading;
    EXPECT_NE(row.heading.front(), ' ');
    EXPECT_NE(row.heading.back(), ' ');
    keys.insert(row.file_key);
  }
  // The set drops duplicates, so a smaller size means two books share a key.
  EXPECT_EQ(keys.size(), book_catalogue.size()) << "every key names its own file";
}

}  // namespace
}  // namespace squash::driver
