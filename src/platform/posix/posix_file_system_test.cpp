#include "platform/posix/posix_file_system.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/file_system_contract.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::platform {
namespace {

using namespace testkit;

// Points standard output or error (descriptor 1 or 2) at a file opened for appending, and
// back at what it was at the end.
class PosixStreamPointer {
 public:
  PosixStreamPointer(StandardStream stream, const std::string& name)
      : stream_(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO),
        saved_(::fcntl(stream_, F_DUPFD_CLOEXEC, 0)) {
    std::fflush(nullptr);  // what the test printed before goes where it was going
    const int file = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_GE(file, 0) << name;
    EXPECT_GE(saved_, 0);
    if (file >= 0) {
      ::dup2(file, stream_);
      ::close(file);
    }
  }
  PosixStreamPointer(const PosixStreamPointer&) = delete;
  PosixStreamPointer& operator=(const PosixStreamPointer&) = delete;
  ~PosixStreamPointer() {
    std::fflush(nullptr);
    if (saved_ >= 0) {
      ::dup2(saved_, stream_);
      ::close(saved_);
    }
  }

 private:
  int stream_;
  int saved_;
};

using PosixSubject = HostSubject<PosixFileSystem, PosixStreamPointer>;
INSTANTIATE_TYPED_TEST_SUITE_P(Host, FileSystemContractTest, PosixSubject);

class PosixFileSystemTest : public HostFileSystemTest<PosixFileSystem> {};

TEST_F(PosixFileSystemTest, AMissingFileIsFileNotFoundAndIsNotCreated) {
  for (Access access : {Access::read_write, Access::write_only, Access::read_only}) {
    const auto opened = files.open_existing("GENES", access);
    EXPECT_TRUE(opened.status.refused);
    EXPECT_EQ(opened.status.code, ErrorCode::file_not_found);
  }
  EXPECT_FALSE(std::filesystem::exists("GENES"));
}

TEST_F(PosixFileSystemTest, AppendsAndCutsChangeTheFile) {
  write_file("OUT", "old old old old");
  const Handle handle = open("OUT", Access::write_only);
  EXPECT_EQ(files.append(handle, std::string_view("new")).value(), 3u);
  EXPECT_TRUE(files.cut(handle).ok());
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_EQ(read_file("OUT"), "new");
}

// A sparse file's holes hold nothing on disk: what it can become in SQUASH is what its
// blocks hold, not its length.
TEST_F(PosixFileSystemTest, ASparseFileHoldsOnlyTheBytesOfItsBlocks) {
  constexpr std::int64_t LENGTH = 64 << 20;
  write_file("SPARSE", "");
  std::filesystem::resize_file("SPARSE", LENGTH);
  const Handle handle = open("SPARSE", Access::read_only);
  EXPECT_EQ(files.length(handle).value(), LENGTH);
  EXPECT_LT(files.stored_bytes(handle), LENGTH / 64) << "the holes counted";
  EXPECT_TRUE(files.close(handle).ok());
}

TEST_F(PosixFileSystemTest, AHandleRefusesTheDirectionItWasNotOpenedFor) {
  write_file("BOOK", "text");
  char byte = 0;
  const Handle write_only = open("BOOK", Access::write_only);
  EXPECT_EQ(files.read_at(write_only, 0, {&byte, 1}).status.code, ErrorCode::access_denied);
  const Handle read_only = open("BOOK", Access::read_only);
  EXPECT_EQ(files.append(read_only, std::string_view("x")).status.code, ErrorCode::access_denied);
  EXPECT_EQ(read_file("BOOK"), "text");
}

TEST_F(PosixFileSystemTest, AClosedHandleIsInvalidEvenWhenItsNumberComesBack) {
  write_file("BOOK", "text");
  const Handle handle = open("BOOK", Access::read_only);
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_EQ(files.close(handle).code, ErrorCode::invalid_handle);
  EXPECT_EQ(files.length(handle).status.code, ErrorCode::invalid_handle);
}

TEST_F(PosixFileSystemTest, DirectoriesFifosAndSocketsAreRefusedWithoutWaiting) {
  std::filesystem::create_directory("ADIR");
  ASSERT_EQ(::mkfifo("AFIFO", 0666), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "ASOCK");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"ADIR", "AFIFO", "ASOCK"}) {
    for (Access access : {Access::read_write, Access::write_only, Access::read_only}) {
      const auto opened = files.open_existing(name, access);
      EXPECT_TRUE(opened.status.refused) << name;
      EXPECT_EQ(opened.status.code, ErrorCode::access_denied) << name;
    }
    const auto created = files.create(name);
    EXPECT_EQ(created.status.code, ErrorCode::access_denied) << name;
  }
  ::close(sock);
}

TEST_F(PosixFileSystemTest, CharacterDevicesAreToldApartAndAFullOneAcceptsNothing) {
  std::filesystem::create_symlink("/dev/null", "NULLDEV");
  std::filesystem::create_symlink("/dev/full", "FULLDEV");
  write_file("DISK", "");
  EXPECT_EQ(files.kind(open("NULLDEV", Access::write_only)).value(), FileKind::character_device);
  EXPECT_EQ(files.kind(open("DISK", Access::read_only)).value(), FileKind::disk_file);
  const auto written = files.append(open("FULLDEV", Access::write_only), std::string_view("bytes"));
  EXPECT_TRUE(written.status.ok());
  EXPECT_EQ(written.value(), 0u) << "a full device is a short write, not a refusal";
}

TEST_F(PosixFileSystemTest, APathThroughAFileOrANameTooLongIsPathNotFound) {
  write_file("FILE", "");
  EXPECT_EQ(files.open_existing("FILE/X", Access::read_only).status.code,
            ErrorCode::path_not_found);
  // Longer than any name the host keeps: not a missing file, which would be created.
  const std::string too_long(NAME_MAX + 1, 'N');
  EXPECT_EQ(files.open_existing(too_long, Access::read_only).status.code,
            ErrorCode::path_not_found);
  EXPECT_EQ(files.create("NODIR/X").status.code, ErrorCode::file_not_found);
}

TEST_F(PosixFileSystemTest, LinksReachTheFileTheyNameAndADanglingOneIsNothing) {
  write_file("BOOK", "text");
  write_file("OTHER", "text");
  std::filesystem::create_symlink("BOOK", "SOFT");
  std::filesystem::create_hard_link("BOOK", "HARD");
  std::filesystem::create_symlink("GONE", "DANGLING");
  const FileId book = files.file_id_of("BOOK").value();
  EXPECT_EQ(files.file_id_of("SOFT").value(), book);
  EXPECT_EQ(files.file_id_of("HARD").value(), book);
  EXPECT_EQ(files.file_id(open("SOFT", Access::read_only)).value(), book);
  EXPECT_NE(files.file_id_of("OTHER").value(), book);
  EXPECT_EQ(files.file_id_of("DANGLING").status.code, ErrorCode::file_not_found);
  // Created, a link to nothing is refused rather than followed, and its target is not made.
  EXPECT_EQ(files.open_existing("DANGLING", Access::read_write).status.code,
            ErrorCode::file_not_found);
  EXPECT_TRUE(files.create("DANGLING").status.refused);
  EXPECT_FALSE(std::filesystem::exists("GONE"));
  // A link that reaches a file by the time it is created opens that file as it stands.
  EXPECT_EQ(files.file_id(files.create("SOFT").value()).value(), book);
  EXPECT_EQ(read_file("BOOK"), "text");
}

TEST_F(PosixFileSystemTest, ALockKeepsEveryOtherOpenOutUntilItsHandleCloses) {
  write_file("OUT", "");
  const Handle first = open("OUT", Access::write_only);
  const Handle second = open("OUT", Access::write_only);
  EXPECT_TRUE(files.lock(first).ok());
  EXPECT_EQ(files.lock(second).code, ErrorCode::lock_violation);
  EXPECT_TRUE(files.close(first).ok());
  EXPECT_TRUE(files.lock(second).ok());
}

// Opens are made without blocking (a FIFO would wait for its other end), but a file once
// open is used blocking: a device that takes bytes slowly gets every byte, in its time.
TEST_F(PosixFileSystemTest, AWriteToADeviceThatTakesBytesSlowlyWaitsForIt) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  std::filesystem::create_symlink(::ttyname(slave), "SLOWDEV");
  const Handle handle = open("SLOWDEV", Access::write_only);

  // Far more than the device holds before it is read.
  const std::string bytes(1 << 20, 'b');
  std::atomic<pid_t> writer{0};
  std::atomic<bool> done{false};
  Result<std::size_t> written{0, Status::refusal(ErrorCode::unlisted)};  // until it comes back
  std::thread write_all([&] {
    writer = ::gettid();
    written = files.append(handle, bytes);
    done = true;
  });
  // The write waits in the host for room, or has come back: only then is the device read.
  const auto waiting_in_write = [&] {
    const pid_t tid = writer;
    const std::string call =
        read_file("/proc/self/task/" + std::to_string(tid) + "/syscall").value_or("");
    return tid != 0 && call.starts_with(std::to_string(SYS_write) + " ");
  };
  while (!done && !waiting_in_write()) {
    std::this_thread::yield();
  }
  std::size_t received = 0;
  char buffer[65536];
  while (received < bytes.size() && !(done && !written.status.ok())) {
    pollfd wait{master, POLLIN, 0};
    if (::poll(&wait, 1, 100) == 1) {
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      received += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
  }
  write_all.join();
  EXPECT_TRUE(written.status.ok()) << "the write waited for room instead of failing";
  EXPECT_EQ(written.value(), bytes.size());
  EXPECT_EQ(received, bytes.size());
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace squash::platform
