#include "output/squash_file.hpp"

#include <gtest/gtest.h>

#include "frame/run_error_testing.hpp"
#include "platform/faulty_file_system.hpp"
#include "platform/memory_file_system.hpp"

namespace squash::output {
namespace {

using frame::run_error_of;
using frame::RunError;
using platform::Call;
using platform::DeviceError;
using platform::ErrorCode;
using platform::Fault;
using platform::MemoryFile;

class SquashFileTest : public testing::Test {
 protected:
  std::string squash() const { return disk.bytes_of("SQUASH").value_or("<missing>"); }

  platform::MemoryFileSystem disk;
  platform::FaultyFileSystem files{disk};
  SquashChannel channel{files, std::nullopt};
};

TEST_F(SquashFileTest, LinesAreTheTextsBytesThenCrLf) {
  open_squash_file(channel);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  write_squash_line(channel, std::string("a\0b\r\n\x1A", 6), RECORD_LINE);
  close_squash_file(channel);
  EXPECT_EQ(squash(), std::string("GENESIS\r\na\0b\r\n\x1A\r\n", 17));
}

TEST_F(SquashFileTest, AnExistingLargerFileIsReplacedWhole) {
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
            (RunError{frame::ACCESS_DENIED, frame::LOC_OPEN_SQUASH}));
  EXPECT_EQ(squash(), "old");
  EXPECT_FALSE(channel.handle);
}

TEST_F(SquashFileTest, ADirectoryNamedSquashIsRunError75) {
  disk.put("SQUASH", MemoryFile{"", true, true, true});
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{frame::ACCESS_DENIED, frame::LOC_OPEN_SQUASH}));
}

TEST_F(SquashFileTest, ARefusedCreateIsItsRunErrorWithNoSecondAttempt) {
  files.add(Fault::refuse({.call = Call::create}, ErrorCode::write_protected));
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{frame::WRITE_PROTECTED, frame::LOC_OPEN_SQUASH}));
  EXPECT_EQ(files.calls(), 2u) << "one open, one create";
}

TEST_F(SquashFileTest, AFailureAfterTheOpenGivesTheHandleBack) {
  disk.put_bytes("SQUASH", "old");
  files.add(Fault::device_fault({.call = Call::set_length}, DeviceError::drive_not_ready));
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{frame::DRIVE_NOT_READY, frame::LOC_OPEN_SQUASH}));
  EXPECT_EQ(squash(), "old");
  EXPECT_EQ(disk.open_count(), 0u);
}

struct PartialCase {
  const char* what;
  std::size_t failing_write;  // 0: the heading's text, 1: its line end
  std::size_t accepted;
  frame::Location location;
  std::string left;

  friend void PrintTo(const PartialCase& c, std::ostream* out) { *out << c.what; }
};

class SquashPartialWriteTest : public SquashFileTest,
                               public testing::WithParamInterface<PartialCase> {};

TEST_P(SquashPartialWriteTest, AWriteAcceptedInPartIsDiskFullAndKeepsWhatFitted) {
  open_squash_file(channel);
  write_squash_line(channel, "DONE", HEADING_LINE);
  const std::size_t first_write = files.calls();
  files.add(
      Fault::accept_part({.index = first_write + GetParam().failing_write}, GetParam().accepted));
  EXPECT_EQ(run_error_of([&] { write_squash_line(channel, "GENESIS", HEADING_LINE); }),
            (RunError{frame::DISK_FULL, GetParam().location}))
      << GetParam().what;
  EXPECT_EQ(files.faults_fired(), 1u);
  close_squash_file(channel);
  EXPECT_EQ(squash(), "DONE\r\n" + GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SquashPartialWriteTest,
    testing::Values(
        PartialCase{"nothing of the text", 0, 0, frame::LOC_WRITE_HEADING, ""},
        PartialCase{"part of the text", 0, 3, frame::LOC_WRITE_HEADING, "GEN"},
        PartialCase{"none of the line end", 1, 0, frame::LOC_WRITE_HEADING_END, "GENESIS"},
        PartialCase{"the carriage return only", 1, 1, frame::LOC_WRITE_HEADING_END, "GENESIS\r"}));

TEST_F(SquashFileTest, AShortWriteOnACharacterDeviceIsAGeneralFailure) {
  disk.put("SQUASH", MemoryFile{"", true, true, false, platform::FileKind::character_device});
  open_squash_file(channel);
  files.add(Fault::accept_part({.call = Call::write}, 0));
  EXPECT_EQ(run_error_of([&] { write_squash_line(channel, "TEXT", RECORD_LINE); }),
            (RunError{frame::DEVICE_FAILURE, frame::LOC_WRITE_TEXT}));
}

TEST_F(SquashFileTest, ARealFullDiskStopsAtTheByteThatDidNotFit) {
  disk.capacity = 12;
  open_squash_file(channel);
  write_squash_line(channel, "GENESIS", HEADING_LINE);
  EXPECT_EQ(run_error_of([&] { write_squash_line(channel, "in the", RECORD_LINE); }),
            (RunError{frame::DISK_FULL, frame::LOC_WRITE_TEXT}));
  close_squash_file(channel);
  EXPECT_EQ(squash(), "GENESIS\r\nin ");
}

TEST_F(SquashFileTest, CloseReportsTheLaterRefusalAndClosesAllTheSame) {
  open_squash_file(channel);
  files.add(Fault::refuse({.call = Call::set_length}, ErrorCode::write_protected));
  files.add(Fault::refuse({.call = Call::close}, ErrorCode::invalid_handle));
  EXPECT_EQ(run_error_of([&] { close_squash_file(channel); }),
            (RunError{frame::UNDESCRIBED_FAILURE, frame::LOC_CLOSE_SQUASH}));
  EXPECT_EQ(files.faults_fired(), 2u);
  EXPECT_FALSE(channel.handle);
  EXPECT_EQ(disk.open_count(), 0u);
}

TEST_F(SquashFileTest, ChannelMisuseIsARunError) {
  EXPECT_EQ(run_error_of([&] { write_squash_line(channel, "X", RECORD_LINE); }),
            (RunError{frame::CHANNEL_NOT_OPEN, frame::LOC_WRITE_TEXT}));
  open_squash_file(channel);
  EXPECT_EQ(run_error_of([&] { open_squash_file(channel); }),
            (RunError{frame::CHANNEL_ALREADY_OPEN, frame::LOC_OPEN_SQUASH}));
}

}  // namespace
}  // namespace squash::output
