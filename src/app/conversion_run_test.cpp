#include "app/program.hpp"

#include "app/failure_message.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/catalogue.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/model_conversion.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace driver;
using namespace testkit;

using platform::ErrorCode;

class ConversionRunTest : public testing::Test {
 protected:
  void SetUp() override { fixture::put_small_corpus(disk); }

  int run() { return run_program(files, console, breaks); }
  std::string squash() const { return disk.bytes_of("SQUASH").value_or("<missing>"); }

  testkit::MemoryFileSystem disk;
  testkit::FaultyFileSystem files{disk};
  testkit::RecordingConsole console;
  core::BreakRequest breaks;
};

TEST_F(ConversionRunTest, ACompleteRunWritesEveryBookInCatalogueOrder) {
  disk.put_bytes("SQUASH", std::string(100'000, 'o'));
  EXPECT_EQ(run(), EXIT_COMPLETE);
  EXPECT_EQ(squash(), fixture::small_corpus_squash());
  EXPECT_EQ(console.shown, fixture::all_progress_lines());
  EXPECT_EQ(disk.open_count(), 0u);
}

// Every book is there, every third with one record alone (or less). Nothing is asked of a
// book before its turn but the read-ahead: each is asked for once, whatever its length
// (the host passes over what has nothing to read), six books ahead of the one converted.
TEST(ReadAheadAsksTest, TheHostIsAskedForEveryBookOnceSixBooksAheadOfTheOneConverted) {
  MemoryFileSystem disk;
  for (std::size_t index = 0; index < book_catalogue.size(); ++index) {
    const std::size_t length = index % 3 == 0 ? index % 2 * 119 : 200 + index;
    disk.put_bytes(std::string(book_catalogue[index].file_key), std::string(length, 'x'));
  }
  RecordingConsole console;
  BreakRequest breaks;
  ASSERT_EQ(run_program(disk, console, breaks), EXIT_COMPLETE);
  // The first seven are asked for before SQUASH is opened, so that the host reads them
  // while SQUASH is emptied; every later one when the book six before it is opened.
  std::vector<MemoryFileSystem::ReadAheadAsk> expected;
  for (std::size_t index = 0; index < book_catalogue.size(); ++index) {
    expected.push_back(
        {std::string(book_catalogue[index].file_key),
         index <= 6 ? std::string() : std::string(book_catalogue[index - 6].file_key)});
  }
  EXPECT_EQ(disk.read_ahead_asks, expected);
}

// A book is asked nothing before its turn (the read-ahead's hint aside): not its length,
// not which file it is, so that a book whose file system is slow to answer holds the run
// only when the run reaches it. Its turn starts with its open, after the book before it
// is closed; a book that is a second name of SQUASH is still refused before SQUASH is
// emptied, by what the listing told.
TEST(BookTurnTest, ABookIsAskedNothingBeforeItsTurn) {
  MemoryFileSystem disk;
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    disk.put_bytes(name, bytes);
  }
  FaultyFileSystem files(disk);
  std::vector<CallRecord> calls;
  files.on_call = [&calls](const CallRecord& call) { calls.push_back(call); };
  RecordingConsole console;
  BreakRequest breaks;
  ASSERT_EQ(run_program(files, console, breaks), EXIT_COMPLETE);
  std::size_t turn_starts = 0;  // the first call of the book's turn
  for (std::size_t index = 0; index < book_catalogue.size(); ++index) {
    const std::string key(book_catalogue[index].file_key);
    std::size_t first = calls.size();
    for (std::size_t at = 0; at < calls.size(); ++at) {
      if (calls[at].name == key) {
        first = at;
        break;
      }
    }
    ASSERT_LT(first, calls.size()) << key << " was never opened";
    EXPECT_EQ(calls[first].call, Call::open_existing) << key << ": asked before its open";
    EXPECT_GE(first, turn_starts) << key << ": asked during the book before it";
    for (std::size_t at = first; at < calls.size(); ++at) {
      if (calls[at].name == key && calls[at].call == Call::close) {
        turn_starts = at + 1;
        break;
      }
    }
  }

  // SQUASH a second name of LEVIT, as a hard link is.
  disk.put("SQUASH",
           MemoryFile{.bytes = "an older SQUASH\r\n", .inode = disk.files().at("LEVIT").inode});
  EXPECT_EQ(run_program(disk, console, breaks), FILE_SHARED);
  EXPECT_EQ(disk.bytes_of("SQUASH"), "an older SQUASH\r\n") << "emptied before the refusal";
}

// Between the listing and the open, a book's name may change under the run: the book is
// then looked up again by its key, and converted under the name it has now; one that is
// gone is created under its key, never under the spelling the listing found.
TEST(BookRenamedTest, ABookRenamedAfterTheListingIsConvertedUnderItsNewName) {
  struct Case {
    std::string name;
    std::string listed_as;
    std::string renamed_to;  // empty: removed
    bool converted;
  };
  const Case cases[] = {
      {"another spelling renamed to the key", "genes", "GENES", true},
      {"the key renamed to another spelling", "GENES", "Genes", true},
      {"another spelling removed", "genes", "", false},
  };
  const std::string genes = fixture::small_corpus().at("GENES");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem disk;
    fixture::put_small_corpus(disk);
    disk.rename("GENES", c.listed_as);
    FaultyFileSystem files{disk};
    bool renamed = false;
    files.on_call = [&](const CallRecord& call) {
      if (call.call == Call::open_existing && call.name == c.listed_as && !renamed) {
        disk.rename(c.listed_as, c.renamed_to);
        renamed = true;
      }
    };
    RecordingConsole console;
    BreakRequest breaks;
    EXPECT_EQ(run_program(files, console, breaks), EXIT_COMPLETE) << console.shown;
    std::map<std::string, std::string> corpus = fixture::small_corpus();
    if (!c.converted) {
      corpus.erase("GENES");
    }
    EXPECT_EQ(disk.bytes_of("SQUASH"), clean_run_of(corpus).squash);
    const std::string now_named = c.renamed_to.empty() ? "GENES" : c.renamed_to;
    EXPECT_EQ(disk.bytes_of(now_named), c.converted ? genes : "") << "the book as it was";
    EXPECT_EQ(disk.files().count(c.listed_as), c.listed_as == now_named ? 1U : 0U)
        << "nothing made under the spelling listed";
  }
}

TEST_F(ConversionRunTest, BookFilesStayAsTheyWereAndMissingOnesAreLeftEmpty) {
  run();
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    EXPECT_EQ(disk.bytes_of(name), bytes) << name;
  }
  for (const BookEntry& row : book_catalogue) {
    const std::string key(row.file_key);
    if (!fixture::small_corpus().contains(key)) {
      EXPECT_EQ(disk.bytes_of(key), std::string()) << key << " is created empty";
    }
  }
  EXPECT_EQ(disk.files().size(), book_catalogue.size() + 1) << "the books and SQUASH, nothing else";
}

TEST_F(ConversionRunTest, TheLargestBookIsReadToItsLastRecord) {
  // 32767 whole records and a 39-byte tail, which is never read.
  std::string largest(2'621'399, ' ');
  largest.replace(std::size_t{32'766} * 80, 4, "last");
  largest.replace(largest.size() - 5, 5, "never");
  disk.put_bytes("GENES", largest);
  EXPECT_EQ(run(), EXIT_COMPLETE);
  const std::string expected_start = "GENESIS\r\nlast\r\nEXODUS\r\n";
  EXPECT_EQ(squash().substr(0, expected_start.size()), expected_start);
}

TEST_F(ConversionRunTest, ADamagedSpotStopsTheRunAtItsOwnRecordAfterEveryLineBeforeIt) {
  // Records 2 onward each say their number; the spots lie in the first and the second
  // block of records, and in record 1, which is never read.
  constexpr int RECORDS = 3000;
  std::string book;
  std::string lines = "GENESIS\r\n";
  std::vector<std::size_t> line_ends;  // SQUASH's length after each record's line
  for (int number = 1; number <= RECORDS; ++number) {
    const std::string text = "record " + std::to_string(number);
    book += fixture::record(text);
    if (number >= 2) {
      lines += text + "\r\n";
    }
    line_ends.push_back(lines.size());
  }
  struct Case {
    std::size_t bad_byte;
    int stopped_at;  // the record the run stops at; 0 when it completes
  };
  const Case cases[] = {
      {10, 0},                         // record 1
      {80 + 5, 2},                     // the first record read
      {1800 * 80 + 79, 1801},          // the first block, its last byte of a record
      {std::size_t{2500} * 80, 2501},  // the second block
      {2999 * 80 + 40, 3000},          // the last record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("a damaged byte at " + std::to_string(c.bad_byte));
    testkit::MemoryFileSystem damaged;
    fixture::put_small_corpus(damaged);
    damaged.put("GENES", testkit::MemoryFile{.bytes = book, .bad_byte = c.bad_byte});
    testkit::RecordingConsole screen;
    core::BreakRequest request;
    const int status = run_program(damaged, screen, request);
    const std::string written = damaged.bytes_of("SQUASH").value_or("<missing>");
    if (c.stopped_at == 0) {
      EXPECT_EQ(status, EXIT_COMPLETE);
      EXPECT_TRUE(written.starts_with(lines + "EXODUS\r\n"));
      continue;
    }
    EXPECT_EQ(status, core::MEDIUM_ERROR);
    EXPECT_EQ(
        screen.shown,
        fixture::progress_lines(1) +
            "\nsquash: GENES: the medium could not be read or written\nError 72 at pgm-ctr: 382|");
    EXPECT_EQ(written, lines.substr(0, line_ends[static_cast<std::size_t>(c.stopped_at - 2)]))
        << "every line before the damaged record, nothing after it";
    EXPECT_EQ(damaged.open_count(), 0u);
  }
}

// The disk fills with the lines of records read before a damaged one in the same block:
// the write came first in the run, so the full disk is what the run reports.
TEST_F(ConversionRunTest, ADiskThatFillsBeforeADamagedRecordReportsTheFullDisk) {
  constexpr int RECORDS = 3000;
  constexpr int DAMAGED_RECORD = 2501;  // in the second block of records
  std::string book;
  std::string lines = "GENESIS\r\n";
  for (int number = 1; number <= RECORDS; ++number) {
    const std::string text = "record " + std::to_string(number);
    book += fixture::record(text);
    if (number >= 2 && number < DAMAGED_RECORD) {
      lines += text + "\r\n";
    }
  }
  // Room for SQUASH up to three bytes into the text of record 2100.
  const std::size_t room = lines.find("record 2100\r\n") + 3;
  disk.put("GENES",
           testkit::MemoryFile{.bytes = book,
                               .bad_byte = static_cast<std::size_t>(DAMAGED_RECORD - 1) * 80 + 7});
  std::size_t stored = 0;
  for (const auto& [name, file] : disk.files()) {
    stored += file.bytes.size();
  }
  disk.capacity = stored + room;
  EXPECT_EQ(run(), core::DISK_FULL);
  EXPECT_EQ(console.shown,
            fixture::progress_lines(1) +
                "\nsquash: SQUASH: the disk took only part of what was written: it "
                "is full, or a file size limit was reached\nError 61 at pgm-ctr: 446|");
  EXPECT_EQ(squash(), lines.substr(0, room));
}

// With the books' character set, the count of bytes with no character is told after the
// last progress line, where a failure message would be, by a complete run only; a disk
// that fills in the middle of a converted character stops the run at the write that
// holds it, with the converted bytes that fitted, and tells the failure instead.
TEST(ConvertedRunTest, TheCountIsToldByACompleteRunAndAFullDiskStopsAtTheConvertedByte) {
  const auto corpus = fixture::every_byte_corpus();
  const output::TextConversion conversion = model_conversion("CP1252");
  const CleanRun expected = clean_run_of(corpus, "\r\n", &model_table("CP1252"));
  ASSERT_GT(expected.unmapped, 0u);
  const auto run_with = [&](std::size_t room, std::string& shown, std::string& squash) {
    MemoryFileSystem disk;
    std::size_t stored = 0;
    for (const auto& [key, bytes] : corpus) {
      disk.put_bytes(key, bytes);
      stored += bytes.size();
    }
    disk.capacity = stored + room;
    BookNames names;
    find_book_names(disk, names);
    RecordingConsole console;
    BreakRequest breaks;
    output::SquashTarget target;
    target.conversion = conversion;
    const int status = run_frame(disk, console, breaks, names, target).status;
    shown = console.shown;
    squash = disk.bytes_of("SQUASH").value_or("<missing>");
    return status;
  };
  std::string shown;
  std::string squash;
  EXPECT_EQ(run_with(expected.squash.size(), shown, squash), EXIT_COMPLETE);
  EXPECT_EQ(squash, expected.squash);
  std::string notice = unmapped_notice(expected, "CP1252");
  notice.pop_back();  // the console ends it
  EXPECT_EQ(shown, fixture::all_progress_lines() + notice + "|");

  // The second byte of the first character of EXODUS's text that takes more than one.
  const std::size_t exodus = expected.squash.find("EXODUS\r\n");
  const std::size_t room =
      expected.squash.find_first_of(std::string("\xC2\xC3\xC5\xE2"), exodus) + 1;
  const core::Step step = expected.location_of_byte(room);
  ASSERT_EQ(step, STEP_WRITE_TEXT);
  EXPECT_EQ(run_with(room, shown, squash), core::DISK_FULL);
  EXPECT_EQ(squash, expected.squash.substr(0, room));
  EXPECT_EQ(shown, fixture::progress_lines(2) +
                       "\nsquash: SQUASH: the disk took only part of what was written: it "
                       "is full, or a file size limit was reached\n" +
                       failure_message_text(core::DISK_FULL, step) + "|");
}

TEST_F(ConversionRunTest, ABookTooLargeStopsAfterItsHeadingWithRunError6) {
  disk.put_bytes("LEVIT", std::string(2'621'400, 'x'));
  EXPECT_EQ(run(), core::RECORD_COUNT_TOO_LARGE);
  const std::string expected = fixture::small_corpus_squash();
  EXPECT_EQ(squash(), expected.substr(0, expected.find("LEVITICUS\r\n") + 11));
  EXPECT_EQ(console.shown, fixture::progress_lines(3) +
                               "\nsquash: LEVIT: it is 2621400 bytes long; a book may be at most "
                               "2621399 bytes\nError 6 at pgm-ctr: 332|");
  EXPECT_EQ(disk.open_count(), 0u);
}

TEST_F(ConversionRunTest, ABookThatCannotBeOpenedStopsBeforeItsProgressLine) {
  files.add(
      Fault::refuse({.call = Call::open_existing, .name = "ISAMU"}, ErrorCode::access_denied));
  EXPECT_EQ(run(), core::ACCESS_DENIED);
  EXPECT_EQ(files.faults_fired(), 1u) << "one open, for reading, and no other access tried";
  const std::string expected = fixture::small_corpus_squash();
  EXPECT_EQ(squash(), expected.substr(0, expected.find("I SAMUEL\r\n")));
  EXPECT_EQ(console.shown, fixture::progress_lines(8) +
                               "\nsquash: ISAMU: access is denied\nError 75 at pgm-ctr: 257|");
  EXPECT_TRUE(disk.bytes_of("RUTH")) << "created for its book before the failure";
  EXPECT_FALSE(disk.bytes_of("IISAM")) << "never reached";
}

TEST_F(ConversionRunTest, ASquashFileThatCannotBeOpenedStopsBeforeAnyBook) {
  disk.put("SQUASH", testkit::MemoryFile{"old", true, false});
  EXPECT_EQ(run(), core::ACCESS_DENIED);
  EXPECT_EQ(squash(), "old");
  EXPECT_EQ(console.shown, "\nsquash: SQUASH: access is denied\nError 75 at pgm-ctr: 202|");
  EXPECT_FALSE(disk.bytes_of("RUTH"));
}

TEST_F(ConversionRunTest, AFirstBookThatCannotBeOpenedLeavesSquashEmpty) {
  disk.put_bytes("SQUASH", "old content");
  files.add(Fault::refuse({.call = Call::create, .name = "GENES"}, ErrorCode::write_protected));
  disk.put_bytes("GENES", "");
  files.add(
      Fault::refuse({.call = Call::open_existing, .name = "GENES"}, ErrorCode::file_not_found));
  EXPECT_EQ(run(), core::WRITE_PROTECTED);
  EXPECT_EQ(squash(), "");
}

}  // namespace
}  // namespace squash::app
