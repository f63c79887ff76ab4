/*
 * Runs the book record functions against a disk held in memory, through a layer that counts calls
 * and can be told to refuse one. A test puts bytes on the disk, opens the fixture's channel, and
 * compares what it reads with slices of those same bytes. Failures are compared as a pair of run
 * error and step, so the right error at the wrong step fails too. Checks on the disk itself go
 * past the refusing layer and show what the calls left behind.
 */
#include "input/book_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/run_error_catcher.hpp"

namespace squash::input {
namespace {

using core::RunError;
using platform::ErrorCode;
using testkit::Call;
using testkit::Fault;
using testkit::MemoryFile;
using testkit::run_error_of;

// Bytes 0..n-1 of a file whose byte i is 'a' + i % 26, so every offset is recognisable.
std::string counting_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    // 80 is no multiple of 26, so neighbouring records begin with different letters: record 1 with
    // 'a', record 2 (byte 80, 80 % 26 = 2) with 'c', record 3 with 'e'.
    bytes[i] = static_cast<char>('a' + i % 26);
  }
  return bytes;
}

class BookFileTest : public testing::Test {
 protected:
  std::string read(std::int32_t number) {
    Record record{};
    // '#' occurs neither in counting_bytes nor in a zero fill, so a byte that read_record leaves
    // untouched shows up in the comparison.
    record.fill('#');
    read_record(channel, number, record);
    return std::string(record.data(), record.size());
  }

  // The order of these three matters: `files` refers to `disk` and `channel` refers to `files`, so
  // each must be built after, and destroyed before, the one it uses.
  testkit::MemoryFileSystem disk;
  testkit::FaultyFileSystem files{disk};
  BookChannel channel{files, std::nullopt};
};

TEST_F(BookFileTest, RecordsAreEightyByteSlicesZeroFilledPastTheEnd) {
  const std::string bytes = counting_bytes(100);
  disk.put_bytes("GENES", bytes);
  open_book_file(channel, "GENES");
  EXPECT_EQ(read(1), bytes.substr(0, 80));
  // The length is not taken in this test, so a short read has nothing to be measured against and
  // is simply filled up: bytes 80 to 99, then 60 zero bytes.
  EXPECT_EQ(read(2), bytes.substr(80, 20) + std::string(60, '\0'));
  EXPECT_EQ(read(3), std::string(80, '\0'));
  EXPECT_EQ(read(1000), std::string(80, '\0'));
}

TEST_F(BookFileTest, AWholeLastRecordGetsNoZeroBytes) {
  const std::string bytes = counting_bytes(160);
  disk.put_bytes("GENES", bytes);
  open_book_file(channel, "GENES");
  EXPECT_EQ(read(2), bytes.substr(80));
}

TEST_F(BookFileTest, RecordNumbersOutsideTheRangeAreRunError63) {
  disk.put_bytes("GENES", counting_bytes(80));
  open_book_file(channel, "GENES");
  EXPECT_EQ(read(1), counting_bytes(80));
  // One past the limit, 53,687,092 * 80 = 4,294,967,360, no longer fits 32 bits without sign (at
  // most 4,294,967,295).
  for (std::int32_t number : {0, -1, MAX_RECORD_NUMBER + 1}) {
    EXPECT_EQ(run_error_of([&] { read(number); }),
              (RunError{core::BAD_RECORD_NUMBER, core::STEP_READ_RECORD}))
        << "record " << number;
  }
  // The limit itself is still a valid number: its record lies far past the end of the file and
  // reads as zero bytes, without a run error.
  EXPECT_EQ(read(MAX_RECORD_NUMBER), std::string(80, '\0'));
}

// Records are read by their numbers, in any order, the length taken between them or not.
TEST_F(BookFileTest, RecordsAreReadByNumberWhateverCameBefore) {
  const std::string bytes = counting_bytes(250);
  disk.put_bytes("GENES", bytes);
  open_book_file(channel, "GENES");
  EXPECT_EQ(read(3), bytes.substr(160, 80));
  EXPECT_EQ(book_file_length(channel), 250);
  EXPECT_EQ(read(2), bytes.substr(80, 80));
  EXPECT_EQ(read(1), bytes.substr(0, 80));
}

TEST_F(BookFileTest, AMissingFileIsCreatedEmpty) {
  open_book_file(channel, "EXODU");
  EXPECT_EQ(book_file_length(channel), 0);
  close_book_file(channel);
  // The comparison with an empty string also proves that the file exists; for a name not on the
  // disk bytes_of gives no value, as the next test uses it.
  EXPECT_EQ(disk.bytes_of("EXODU"), std::string());
}

TEST_F(BookFileTest, ALowerCaseNameOpensTheUpperCaseFile) {
  disk.put_bytes("GENES", counting_bytes(160));
  open_book_file(channel, "genes");
  EXPECT_EQ(book_file_length(channel), 160);
  EXPECT_FALSE(disk.bytes_of("genes"));
}

TEST_F(BookFileTest, AReadOnlyFileIsOpenedForReadingAndRead) {
  // The two flags are the permissions to read and to write; a book needs the first alone.
  disk.put("GENES", MemoryFile{counting_bytes(160), true, false});
  open_book_file(channel, "GENES");
  EXPECT_EQ(read(2), counting_bytes(160).substr(80));
  close_book_file(channel);
  EXPECT_EQ(disk.bytes_of("GENES"), counting_bytes(160));
}

// A book is opened for reading only, once: a book that may only be written is refused at
// its open, and a refusal is the run error of that one open.
TEST_F(BookFileTest, ABookIsOpenedForReadingOnlyAndARefusalIsThatOpensRunError) {
  disk.put("GENES", MemoryFile{counting_bytes(160), false, true});
  EXPECT_EQ(run_error_of([&] { open_book_file(channel, "GENES"); }),
            (RunError{core::ACCESS_DENIED, core::STEP_OPEN_BOOK}));
  disk.put_bytes("EXODU", counting_bytes(160));
  files.add(Fault::refuse({.call = Call::open_existing}, ErrorCode::path_not_found));
  // Counted just before the open, so that a second try with another access would show as one call
  // more.
  const std::size_t calls = files.calls();
  EXPECT_EQ(run_error_of([&] { open_book_file(channel, "EXODU"); }),
            (RunError{core::PATH_NOT_FOUND, core::STEP_OPEN_BOOK}));
  EXPECT_EQ(files.calls(), calls + 1) << "one open, and no weaker access tried";
  EXPECT_FALSE(channel.handle);
  EXPECT_EQ(disk.open_count(), 0u);
  EXPECT_EQ(disk.bytes_of("GENES"), counting_bytes(160));
}

TEST_F(BookFileTest, AMissingBookIsCreatedEmpty) {
  open_book_file(channel, "GENES");
  EXPECT_EQ(book_file_length(channel), 0);
  close_book_file(channel);
  EXPECT_EQ(disk.bytes_of("GENES"), std::string());
}

TEST_F(BookFileTest, ChannelMisuseIsARunErrorAndClosingTwiceDoesNothing) {
  EXPECT_EQ(run_error_of([&] { book_file_length(channel); }),
            (RunError{core::CHANNEL_NOT_OPEN, core::STEP_BOOK_LENGTH}));
  EXPECT_EQ(run_error_of([&] { read(2); }),
            (RunError{core::CHANNEL_NOT_OPEN, core::STEP_READ_RECORD}));
  open_book_file(channel, "GENES");
  EXPECT_EQ(run_error_of([&] { open_book_file(channel, "EXODU"); }),
            (RunError{core::CHANNEL_ALREADY_OPEN, core::STEP_OPEN_BOOK}));
  close_book_file(channel);
  const std::size_t calls = files.calls();
  close_book_file(channel);
  EXPECT_EQ(files.calls(), calls) << "closing a closed channel makes no call";
}

TEST_F(BookFileTest, ARefusedCloseStillFreesTheChannel) {
  open_book_file(channel, "GENES");
  // This refusal has no run error of its own and arrives as UNDESCRIBED_FAILURE; what counts is
  // that the channel's handle and the disk's open count are given up all the same.
  files.add(Fault::refuse({.call = Call::close}, ErrorCode::invalid_handle));
  EXPECT_EQ(run_error_of([&] { close_book_file(channel); }),
            (RunError{core::UNDESCRIBED_FAILURE, core::STEP_CLOSE_BOOK}));
  EXPECT_FALSE(channel.handle);
  EXPECT_EQ(disk.open_count(), 0u);
}

TEST_F(BookFileTest, NothingIsEverWrittenToABookFile) {
  disk.put_bytes("GENES", counting_bytes(250));
  // The hook sees the calls that go through `files`; the put_bytes above goes straight to `disk`
  // and is not among them.
  files.on_call = [](const testkit::CallRecord& call) {
    EXPECT_NE(call.call, Call::append);
    EXPECT_NE(call.call, Call::cut);
  };
  open_book_file(channel, "GENES");
  book_file_length(channel);
  // With the length 250 taken, record 4 is due the 10 bytes from 240 on and gets them, so its zero
  // fill is not mistaken for a file that got shorter.
  for (std::int32_t n = 2; n <= 4; ++n) {
    read(n);
  }
  close_book_file(channel);
  EXPECT_EQ(disk.bytes_of("GENES"), counting_bytes(250));
}

}  // namespace
}  // namespace squash::input
