/*
 * Drives the SQUASH channel through open, line writes, flush and close against an in-memory file
 * system, and checks both the bytes that land there and the run error each failure gives. Calls
 * pass from the channel through a fault-injecting layer to the memory disk, so a test can refuse
 * or cut short one kind of call and then read the disk behind it. Lines gather in the channel's
 * buffer with a list of pending lines beside it, and reach the disk at a flush, at the close or
 * when either is full. That is why most faults are added just before the call meant to meet them.
 */
#include "output/squash_file.hpp"

#include <gtest/gtest.h>

#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/record_text.hpp"
#include "testkit/run_error_catcher.hpp"

namespace squash::output {
namespace {

using core::RunError;
using platform::DeviceError;
using platform::ErrorCode;
using testkit::Call;
using testkit::Fault;
using testkit::MemoryFile;
using testkit::run_error_of;

// The members depend on each other in the order declared: the faulty layer wraps the disk and the
// channel works on the faulty layer. Reordering them would bind a reference to an object not yet
// built.
class SquashFileTest : public testing::Test {
 protected:
  // Reads the disk directly, so the look is neither counted as a call nor hit by a fault. A file
  // that does not exist gives "<missing>", which keeps it apart from an empty one.
  std::string squash() const { return disk.bytes_of("SQUASH").value_or("<missing>"); }

  testkit::MemoryFileSystem disk;
  testkit::FaultyFileSystem files{disk};
  SquashChannel channel{files};
};

TEST_F(SquashFileTest, LinesAreTheTextsBytesThenCrLf) {
  open_squash_file(channel);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  // The length is given because the text holds a NUL: built from the bare literal, the string
  // would end after "a". The six bytes are a, NUL, b, CR, LF and 0x1A, and none of them may be
  // changed or taken for a line end.
  write_squash_line(channel, std::string("a\0b\r\n\x1A", 6), RECORD_LINE);
  close_squash_file(channel);
  // 17 is 9 bytes of "GENESIS" with its end, the 6 bytes of the record text and 2 for the last CR
  // LF.
  EXPECT_EQ(squash(), std::string("GENESIS\r\na\0b\r\n\x1A\r\n", 17));
}

TEST_F(SquashFileTest, AnExistingLargerFileIsReplacedWhole) {
  // Far longer than what is written later, so any old bytes left behind would show after "NEW".
  disk.put_bytes("SQUASH", std::string(5000, 'o'));
  open_squash_file(channel);
  EXPECT_EQ(squash(), "") << "emptied at the open";
  write_squash_line(channel, "NEW", HEADING_LINE);
  close_squash_file(channel);
  EXPECT_EQ(squash(), "NEW\r\n");
}

TEST_F(SquashFileTest, AFileThatMayNotBeWrittenIsRunError75AndKeepsItsContent) {
  disk.put("SQUASH", MemoryFile{"old", true, false});
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{core::ACCESS_DENIED, core::STEP_OPEN_SQUASH}));
  EXPECT_EQ(squash(), "old");
  EXPECT_FALSE(channel.handle);
}

TEST_F(SquashFileTest, ADirectoryNamedSquashIsRunError75) {
  disk.put("SQUASH", MemoryFile{"", true, true, true});
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{core::ACCESS_DENIED, core::STEP_OPEN_SQUASH}));
}

TEST_F(SquashFileTest, ARefusedCreateIsItsRunErrorWithNoSecondAttempt) {
  // The disk holds no SQUASH, so the open finds nothing and the create is tried; the fault meets
  // that second call.
  files.add(Fault::refuse({.call = Call::create}, ErrorCode::write_protected));
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{core::WRITE_PROTECTED, core::STEP_OPEN_SQUASH}));
  EXPECT_EQ(files.calls(), 2u) << "one open, one create";
}

// A lock held by another program stops the run; a lock the file system cannot give at all
// does not: SQUASH is written unlocked. A device fault on the way is a fault as anywhere.
TEST_F(SquashFileTest, OnlyALockHeldByAnotherProgramStopsTheRun) {
  struct Case {
    const char* name;
    Fault fault;
    // Empty when the run must go through in spite of the fault.
    std::optional<RunError> error;
  };
  const Case cases[] = {
      {"held by another program", Fault::refuse({.call = Call::lock}, ErrorCode::lock_violation),
       RunError{core::FILE_SHARED, core::STEP_OPEN_SQUASH}},
      {"no locks on this file system", Fault::refuse({.call = Call::lock}, ErrorCode::unlisted),
       std::nullopt},
      {"a lock refused as an invalid call",
       Fault::refuse({.call = Call::lock}, ErrorCode::access_denied), std::nullopt},
      {"a device fault", Fault::device_fault({.call = Call::lock}, DeviceError::general_failure),
       RunError{core::DEVICE_FAILURE, core::STEP_OPEN_SQUASH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::MemoryFileSystem memory;
    testkit::FaultyFileSystem faulty{memory};
    faulty.add(c.fault);
    SquashChannel squash_channel{faulty};
    // The whole run is inside the lambda: an error at the open skips the write and the close,
    // while a case without one has to get through all three.
    const std::optional<RunError> error = run_error_of([&] {
      open_squash_file(squash_channel);
      write_squash_line(squash_channel, "GENESIS", HEADING_LINE);
      close_squash_file(squash_channel);
    });
    // Proves that the lock was asked for. Without this, the cases that expect no error would also
    // pass if the open never tried to lock.
    EXPECT_EQ(faulty.faults_fired(), 1u);
    EXPECT_EQ(error, c.error);
    if (!c.error) {
      EXPECT_EQ(memory.bytes_of("SQUASH"), "GENESIS\r\n");
    }
  }
}

TEST_F(SquashFileTest, AFailureAfterTheOpenGivesTheHandleBack) {
  disk.put_bytes("SQUASH", "old");
  // The cut is how the open empties an existing file. It fails once the file is already open, so
  // the handle has to be closed on the way out, which the open count of 0 shows.
  files.add(Fault::device_fault({.call = Call::cut}, DeviceError::drive_not_ready));
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{core::DRIVE_NOT_READY, core::STEP_OPEN_SQUASH}));
  EXPECT_EQ(squash(), "old");
  EXPECT_EQ(disk.open_count(), 0u);
}

// One write cut short: how many bytes the disk takes, and the step the run error must then name.
struct PartialCase {
  std::size_t accepted;  // of "DONE\r\nGENESIS\r\nin the\r\n", handed over in one write
  core::Step step;
  std::string_view line_end = LINE_END;  // --eol's, LF_LINE_END for --eol=lf

  // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, so a
  // failing case reads "4 lf" and not as raw bytes.
  friend void PrintTo(const PartialCase& c, std::ostream* out) {
    *out << c.accepted << (c.line_end == LINE_END ? " crlf" : " lf");
  }
};

class SquashPartialWriteTest : public SquashFileTest,
                               public testing::WithParamInterface<PartialCase> {};

// The three lines go out in a single write, so the step can't come from the call that failed. It
// is worked out from the count of bytes taken, by finding the pending line, and the part of it,
// where the first missing byte lies.
TEST_P(SquashPartialWriteTest, AWriteTakenInPartIsDiskFullAtTheStepOfTheFirstByteNotTaken) {
  const std::string end(GetParam().line_end);
  const std::string lines = "DONE" + end + "GENESIS" + end + "in the" + end;
  SquashTarget target;
  target.line_end = GetParam().line_end;
  open_squash_file(channel, {}, target);
  write_squash_line(channel, "DONE", HEADING_LINE);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  write_squash_line(channel, "in the", RECORD_LINE);
  EXPECT_EQ(squash(), "") << "nothing is handed over before the flush";
  // Added after the lines are buffered, so that the flush's append is the one cut short.
  files.add(Fault::accept_part({.call = Call::append}, GetParam().accepted));
  EXPECT_EQ(run_error_of([&] { flush_squash_file(channel); }),
            (RunError{core::DISK_FULL, GetParam().step}));
  EXPECT_EQ(files.faults_fired(), 1u);
  // Closing after the failed flush raises nothing and does not try the remaining bytes again; the
  // check below would see them.
  close_squash_file(channel);
  EXPECT_EQ(squash(), lines.substr(0, GetParam().accepted)) << "the bytes taken, no more";
}

// With CR LF, "DONE" takes offsets 0 to 3 and its end 4 and 5, "GENESIS" 6 to 12 and its end 13
// and 14, "in the" 15 to 20 and its end 21 and 22. So 5 bytes taken leaves the LF of the first end
// missing, a heading end, while 6 leaves the G of the next heading. With LF alone, the same 5
// already points at that G.
INSTANTIATE_TEST_SUITE_P(Cases, SquashPartialWriteTest,
                         testing::Values(PartialCase{0, core::STEP_WRITE_HEADING},
                                         PartialCase{3, core::STEP_WRITE_HEADING},
                                         PartialCase{4, core::STEP_WRITE_HEADING_END},
                                         PartialCase{5, core::STEP_WRITE_HEADING_END},
                                         PartialCase{6, core::STEP_WRITE_HEADING},
                                         PartialCase{13, core::STEP_WRITE_HEADING_END},
                                         PartialCase{15, core::STEP_WRITE_TEXT},
                                         PartialCase{20, core::STEP_WRITE_TEXT},
                                         PartialCase{22, core::STEP_WRITE_TEXT_END},
                                         // LF alone: the steps move with the shorter ends.
                                         PartialCase{4, core::STEP_WRITE_HEADING_END, LF_LINE_END},
                                         PartialCase{5, core::STEP_WRITE_HEADING, LF_LINE_END},
                                         PartialCase{13, core::STEP_WRITE_TEXT, LF_LINE_END},
                                         PartialCase{19, core::STEP_WRITE_TEXT_END, LF_LINE_END}));

// "DONE" was flushed before the fault, so it is no longer pending. The error must name the text
// step of "text", the first line in the refused write; a stale list entry would make it a heading
// step.
TEST_F(SquashFileTest, ARefusedWriteIsReportedAtTheFirstLineItHeld) {
  open_squash_file(channel);
  write_squash_line(channel, "DONE", HEADING_LINE);
  flush_squash_file(channel);
  write_squash_line(channel, "text", RECORD_LINE);
  write_squash_line(channel, "more", RECORD_LINE);
  files.add(Fault::device_fault({.call = Call::append}, DeviceError::write_fault));
  EXPECT_EQ(run_error_of([&] { close_squash_file(channel); }),
            (RunError{core::MEDIUM_ERROR, core::STEP_WRITE_TEXT}));
  // A second close after the failed one raises no error and doesn't bring the refused lines back.
  close_squash_file(channel);
  EXPECT_EQ(squash(), "DONE\r\n");
  EXPECT_EQ(disk.open_count(), 0u);
}

// A record's text of the most a record holds, ending at the buffer's very end or near it:
// its fixed-size copy and its line end stay inside the buffer (the sanitizer build
// catches a byte past it), and SQUASH gets every line whole.
TEST_F(SquashFileTest, ALongestRecordLineEndingAtTheBuffersEndStaysInsideIt) {
  const std::string record(2 * RECORD_LINE_COPY, 'r');
  // A copy of 80 bytes and a CR LF make 82, so the loop leaves 80 to 84 bytes free. At 82 the line
  // ends exactly at the buffer's end, at 80 and 81 it does not fit, and at 83 and 84 a byte or two
  // stay free.
  const std::size_t whole_line = RECORD_LINE_COPY + LINE_END.size();
  for (std::size_t short_of_the_end = whole_line - 2; short_of_the_end <= whole_line + 2;
       ++short_of_the_end) {
    SCOPED_TRACE(short_of_the_end);
    testkit::MemoryFileSystem memory;
    SquashChannel squash_channel{memory};
    open_squash_file(squash_channel);
    // Lines of 80 bytes with their ends, then one shorter, up to where the record goes.
    const std::size_t filled = SQUASH_BUFFER_BYTES - short_of_the_end;
    std::string expected;
    const std::string filler(RECORD_LINE_COPY - LINE_END.size(), 'f');
    // Stops while 80 to 159 bytes are still to be filled, so the last line's length below comes to
    // between 78 and 157 and the subtraction can't wrap below zero.
    while (expected.size() + 2 * RECORD_LINE_COPY <= filled) {
      write_squash_line(squash_channel, filler, HEADING_LINE);
      expected += filler + "\r\n";
    }
    const std::string last(filled - expected.size() - LINE_END.size(), 'l');
    write_squash_line(squash_channel, last, HEADING_LINE);
    expected += last + "\r\n";
    // The record's place depends on this: had the buffer been handed over already, the line would
    // not land at its end and the test would prove nothing.
    ASSERT_EQ(squash_channel.buffered, filled);
    const RecordText texts[] = {testkit::record_text_in(record, 0, RECORD_LINE_COPY)};
    write_record_lines(squash_channel, texts);
    close_squash_file(squash_channel);
    EXPECT_EQ(memory.bytes_of("SQUASH"), expected + record.substr(0, RECORD_LINE_COPY) + "\r\n");
  }
}

TEST_F(SquashFileTest, AFullBufferIsHandedOverByItselfAndNoLineIsSplitOrLost) {
  open_squash_file(channel);
  const std::string line(78, 'x');
  std::string expected;
  std::size_t written_before_close = 0;
  files.on_call = [&](const testkit::CallRecord& call) {
    if (call.call == Call::append) {
      EXPECT_LE(call.size, SQUASH_BUFFER_BYTES);
      // Each line is 78 bytes and its CR LF, so a write that is no multiple of 80 has split one.
      EXPECT_EQ(call.size % (line.size() + 2), 0u) << "whole lines only";
      written_before_close += call.size;
    }
  };
  const std::size_t lines = 3 * SQUASH_BUFFER_BYTES / (line.size() + 2);
  for (std::size_t i = 0; i < lines; ++i) {
    write_squash_line(channel, line, RECORD_LINE);
    expected += line + "\r\n";
  }
  // Checked before the close, so these bytes went out because the buffer was full. The bound is a
  // little under two buffers, since whole lines need not fill a buffer to its last byte.
  EXPECT_GE(written_before_close, 2 * SQUASH_BUFFER_BYTES - line.size());
  close_squash_file(channel);
  EXPECT_EQ(squash(), expected);
}

// Short lines fill the list of pending lines long before the buffer: the buffer is then
// handed over, and the list keeps the room it took with the channel, never growing.
TEST_F(SquashFileTest, AtTheLimitOfPendingLinesTheBufferIsHandedOverAndTheListNeverGrows) {
  ASSERT_GE(channel.lines.capacity(), MAX_PENDING_LINES) << "the room is taken at the start";
  // A vector that grows moves its elements, so an unchanged address at the end shows that it never
  // did.
  const PendingLine* const room = channel.lines.data();
  open_squash_file(channel);
  std::vector<std::size_t> writes;
  files.on_call = [&](const testkit::CallRecord& call) {
    if (call.call == Call::append) {
      writes.push_back(call.size);
    }
  };
  const std::string line = "x";
  const std::size_t line_bytes = line.size() + LINE_END.size();
  // Twice the limit gives the two full writes, and the one line more is still pending when they
  // are compared; it goes out at the close.
  for (std::size_t i = 0; i < 2 * MAX_PENDING_LINES + 1; ++i) {
    write_squash_line(channel, line, RECORD_LINE);
  }
  EXPECT_EQ(writes, (std::vector<std::size_t>{MAX_PENDING_LINES * line_bytes,
                                              MAX_PENDING_LINES * line_bytes}));
  EXPECT_EQ(channel.lines.data(), room) << "the list of pending lines grew";
  close_squash_file(channel);
  EXPECT_EQ(squash().size(), (2 * MAX_PENDING_LINES + 1) * line_bytes);
}

// The lines of a block appended in one pass: every text's bytes and line end, handed over
// as whole lines at the same two limits as lines written one by one (the buffer's room,
// the list of pending lines).
TEST_F(SquashFileTest, TheLinesOfABlockInOnePassAreHandedOverAsWholeLinesAtTheLimits) {
  struct Case {
    std::string name;
    std::size_t length;  // of each text
    std::size_t count;
    std::string_view line_end;
    // Whichever limit is reached first: the list's for one-byte texts, the buffer's for
    // record-long ones.
    std::size_t lines_per_write;
  };
  const Case cases[] = {
      {"short lines fill the list of pending lines", 1, 2 * MAX_PENDING_LINES + 1, LINE_END,
       MAX_PENDING_LINES},
      {"record-long lines fill the buffer", RECORD_LINE_COPY,
       3 * SQUASH_BUFFER_BYTES / (RECORD_LINE_COPY + LINE_END.size()), LINE_END,
       SQUASH_BUFFER_BYTES / (RECORD_LINE_COPY + LINE_END.size())},
      {"lines ended by LF", RECORD_LINE_COPY,
       3 * SQUASH_BUFFER_BYTES / (RECORD_LINE_COPY + LF_LINE_END.size()), LF_LINE_END,
       SQUASH_BUFFER_BYTES / (RECORD_LINE_COPY + LF_LINE_END.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::MemoryFileSystem fresh;
    testkit::FaultyFileSystem faulty{fresh};
    SquashChannel block_channel{faulty};
    SquashTarget target;
    target.line_end = c.line_end;
    open_squash_file(block_channel, {}, target);
    std::vector<std::size_t> writes;
    faulty.on_call = [&](const testkit::CallRecord& call) {
      if (call.call == Call::append) {
        writes.push_back(call.size);
      }
    };
    // Texts of letters in turn, each with a record's length readable past its start.
    std::string backing(c.count * c.length + RECORD_LINE_COPY, ' ');
    std::vector<RecordText> texts;
    std::string expected;
    for (std::size_t i = 0; i < c.count; ++i) {
      // Neighbouring texts get different letters, starting again at 'a' after 26, so a line lost
      // or out of place changes the result.
      std::fill_n(backing.data() + i * c.length, c.length, static_cast<char>('a' + i % 26));
    }
    for (std::size_t i = 0; i < c.count; ++i) {
      texts.push_back(testkit::record_text_in(backing, i * c.length, c.length));
      expected += std::string(texts.back().text()) + std::string(c.line_end);
    }
    write_record_lines(block_channel, texts);
    const std::size_t line_bytes = c.length + c.line_end.size();
    // The division drops the remainder: 2 * MAX_PENDING_LINES + 1 short lines make 2 full writes,
    // and the line left over waits for the close.
    const std::size_t full_writes = c.count / c.lines_per_write;
    EXPECT_EQ(writes, std::vector<std::size_t>(full_writes, c.lines_per_write * line_bytes));
    close_squash_file(block_channel);
    EXPECT_EQ(fresh.bytes_of("SQUASH").value_or("<missing>"), expected);
  }
}

TEST_F(SquashFileTest, AShortWriteOnACharacterDeviceIsAGeneralFailure) {
  disk.put("SQUASH", MemoryFile{"", true, true, false, platform::FileKind::character_device});
  open_squash_file(channel);
  // The same short write, none of the bytes taken, is a full disk when SQUASH is a regular file;
  // on a device it must be a device failure.
  files.add(Fault::accept_part({.call = Call::append}, 0));
  write_squash_line(channel, "TEXT", RECORD_LINE);
  EXPECT_EQ(run_error_of([&] { flush_squash_file(channel); }),
            (RunError{core::DEVICE_FAILURE, core::STEP_WRITE_TEXT}));
}

TEST_F(SquashFileTest, ARealFullDiskStopsAtTheByteThatDidNotFit) {
  // "GENESIS" and its end take 9 of the 12 bytes, which leaves room for "in ". The first byte that
  // does not fit is the t of "the", hence the text step.
  disk.capacity = 12;
  open_squash_file(channel);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  write_squash_line(channel, "in the", RECORD_LINE);
  EXPECT_EQ(run_error_of([&] { close_squash_file(channel); }),
            (RunError{core::DISK_FULL, core::STEP_WRITE_TEXT}));
  close_squash_file(channel);
  EXPECT_EQ(squash(), "GENESIS\r\nin ");
}

// A file system that refuses the cut at the close of a SQUASH whose length is already
// what the lines made leaves the text whole: no run error. One whose length is not (it
// grew under the run) is the refusal's run error.
TEST_F(SquashFileTest, ARefusedCutAtTheCloseIsARunErrorOnlyWhenTheTextIsNotWhole) {
  struct Case {
    const char* name;
    bool grown;
    std::optional<RunError> error;
  };
  const Case cases[] = {
      {"the length is right", false, std::nullopt},
      {"another writer made it longer", true,
       RunError{core::WRITE_PROTECTED, core::STEP_CLOSE_SQUASH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::MemoryFileSystem memory;
    testkit::FaultyFileSystem faulty{memory};
    SquashChannel squash_channel{faulty};
    open_squash_file(squash_channel);
    write_squash_line(squash_channel, "GENESIS", HEADING_LINE);
    flush_squash_file(squash_channel);
    if (c.grown) {
      // Done after the flush, so the file is longer than the 9 bytes the channel wrote by the time
      // the close looks at it.
      memory.put_bytes("SQUASH", "GENESIS\r\nand more of another writer");
    }
    // Added only now because the open also cuts when it empties a file, and the refusal is meant
    // for the close.
    faulty.add(Fault::refuse({.call = Call::cut}, ErrorCode::write_protected));
    EXPECT_EQ(run_error_of([&] { close_squash_file(squash_channel); }), c.error);
    EXPECT_FALSE(squash_channel.handle);
    EXPECT_TRUE(memory.bytes_of("SQUASH").value_or("").starts_with("GENESIS\r\n"));
  }
}

// SQUASH in the directory that the file system will not empty for want of access (or
// because it may not be written at all) says how to write elsewhere; a FILE does not.
TEST_F(SquashFileTest, AnEmptyingRefusedForWantOfAccessSaysToWriteElsewhere) {
  disk.put_bytes("SQUASH", "old");
  Fault refused = Fault::refuse({.call = Call::cut}, ErrorCode::access_denied);
  // The error code alone does not bring the hint; this mark on the refusal is set before the fault
  // is added.
  refused.for_want_of_access = true;
  files.add(refused);
  const auto error = run_error_of([&] { open_squash_file(channel); });
  // Ends the test here when there was no error, since the lines below dereference it.
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, (RunError{core::ACCESS_DENIED, core::STEP_OPEN_SQUASH}));
  EXPECT_STREQ(error->hint, "write elsewhere with -o FILE");
  EXPECT_EQ(squash(), "old");
}

// Both steps of the close are refused. The error is that of the handle's close, not
// WRITE_PROTECTED from the cut: nothing was written, so the length is already right without it.
TEST_F(SquashFileTest, CloseReportsTheLaterRefusalAndClosesAllTheSame) {
  open_squash_file(channel);
  files.add(Fault::refuse({.call = Call::cut}, ErrorCode::write_protected));
  files.add(Fault::refuse({.call = Call::close}, ErrorCode::invalid_handle));
  EXPECT_EQ(run_error_of([&] { close_squash_file(channel); }),
            (RunError{core::UNDESCRIBED_FAILURE, core::STEP_CLOSE_SQUASH}));
  // Both faults fired, so a refused cut does not keep the close from being tried.
  EXPECT_EQ(files.faults_fired(), 2u);
  EXPECT_FALSE(channel.handle);
  EXPECT_EQ(disk.open_count(), 0u);
}

// The channel checks its own state: a write before the open is reported at the step of the line's
// kind, here the text step, and a second open at the open step.
TEST_F(SquashFileTest, ChannelMisuseIsARunError) {
  EXPECT_EQ(run_error_of([&] { write_squash_line(channel, "X", RECORD_LINE); }),
            (RunError{core::CHANNEL_NOT_OPEN, core::STEP_WRITE_TEXT}));
  open_squash_file(channel);
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{core::CHANNEL_ALREADY_OPEN, core::STEP_OPEN_SQUASH}));
}

}  // namespace
}  // namespace squash::output
