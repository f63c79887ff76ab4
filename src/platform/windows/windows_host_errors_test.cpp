#include "platform/windows/windows_host_errors.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

struct RefusalCase {
  DWORD code;
  ErrorCode platform;

  // GoogleTest finds this by argument-dependent lookup and prints a failing case as its Win32
  // number; without it the case would show as raw bytes.
  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << "Win32 " << c.code; }
};

class Win32RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(Win32RefusalTest, KeepsTheConditionsApartWithTheHostsWords) {
  // The call passed here does not affect the outcome: only ERROR_IO_DEVICE is translated by call,
  // and the table has no such row.
  const Status status = status_from_win32_error(GetParam().code, SeamCall::open_existing);
  EXPECT_TRUE(status.refused);
  EXPECT_FALSE(status.device);
  // ERROR_WRITE_PROTECT (13h) lies within 02h..21h and keeps its number, ERROR_DISK_FULL (70h) is
  // caught earlier as access_denied, and ERROR_NEGATIVE_SEEK (83h) matches nothing and ends as
  // unlisted.
  EXPECT_EQ(status.code, GetParam().platform);
  // Stops the test on null, which strlen and strchr below must not be given.
  ASSERT_NE(status.words, nullptr);
  EXPECT_GT(std::strlen(status.words), 0U);
  EXPECT_EQ(std::strchr(status.words, '\n'), nullptr);
}

// The codes 02h..21h are the platform's own; the others are translated.
INSTANTIATE_TEST_SUITE_P(
    Table, Win32RefusalTest,
    testing::Values(RefusalCase{ERROR_FILE_NOT_FOUND, ErrorCode::file_not_found},
                    RefusalCase{ERROR_PATH_NOT_FOUND, ErrorCode::path_not_found},
                    RefusalCase{ERROR_TOO_MANY_OPEN_FILES, ErrorCode::too_many_open_files},
                    RefusalCase{ERROR_ACCESS_DENIED, ErrorCode::access_denied},
                    RefusalCase{ERROR_INVALID_HANDLE, ErrorCode::invalid_handle},
                    RefusalCase{ERROR_NOT_ENOUGH_MEMORY, ErrorCode::insufficient_memory},
                    RefusalCase{ERROR_INVALID_DRIVE, ErrorCode::invalid_drive},
                    RefusalCase{ERROR_NOT_SAME_DEVICE, ErrorCode::not_same_device},
                    RefusalCase{ERROR_WRITE_PROTECT, ErrorCode::write_protected},
                    RefusalCase{ERROR_NOT_READY, ErrorCode::drive_not_ready},
                    RefusalCase{ERROR_GEN_FAILURE, ErrorCode::general_failure},
                    RefusalCase{ERROR_SHARING_VIOLATION, ErrorCode::sharing_violation},
                    RefusalCase{ERROR_LOCK_VIOLATION, ErrorCode::lock_violation},
                    RefusalCase{ERROR_OUTOFMEMORY, ErrorCode::insufficient_memory},
                    RefusalCase{ERROR_INVALID_NAME, ErrorCode::path_not_found},
                    RefusalCase{ERROR_BAD_NETPATH, ErrorCode::path_not_found},
                    RefusalCase{ERROR_DISK_FULL, ErrorCode::access_denied},
                    RefusalCase{ERROR_HANDLE_DISK_FULL, ErrorCode::access_denied},
                    RefusalCase{ERROR_NO_MEDIA_IN_DRIVE, ErrorCode::drive_not_ready},
                    RefusalCase{ERROR_NEGATIVE_SEEK, ErrorCode::unlisted}));

TEST(Win32DeviceFaultTest, AnIoDeviceErrorIsADeviceFaultNamedByItsCall) {
  // One code goes through three calls, so only the call can make the results differ; close neither
  // reads nor writes and gets the general failure.
  EXPECT_EQ(status_from_win32_error(ERROR_IO_DEVICE, SeamCall::read_at).device,
            DeviceError::read_fault);
  EXPECT_EQ(status_from_win32_error(ERROR_IO_DEVICE, SeamCall::append).device,
            DeviceError::write_fault);
  EXPECT_EQ(status_from_win32_error(ERROR_IO_DEVICE, SeamCall::close).device,
            DeviceError::general_failure);
}

TEST(Win32WordsTest, AreKeptForTheProcesssLifeAndEndWithoutAFullStop) {
  const char* first = win32_words(ERROR_ACCESS_DENIED);
  // Compares addresses, not text: the second request must find the row kept by the first.
  EXPECT_EQ(win32_words(ERROR_ACCESS_DENIED), first);
  const std::size_t length = std::strlen(first);
  // An empty text would make length - 1 wrap around and index far outside it.
  ASSERT_GT(length, 0U);
  EXPECT_NE(first[length - 1], '.');
  EXPECT_NE(first[length - 1], '\r');
}

// A double-click makes a console for the program alone; cmd or PowerShell share theirs;
// wine's console in a Unix terminal has one process too, and is never taken for one.
TEST(ConsoleOfItsOwnTest, OnlyAConsoleMadeForTheProgramAloneIsTakenForADoubleClick) {
  struct Case {
    const char* name;
    DWORD processes;
    bool error_on_console;
    bool under_wine;
    bool its_own;
  };
  const Case cases[] = {
      {"a double-click", 1, true, false, true},
      {"from cmd or PowerShell", 2, true, false, false},
      {"standard error elsewhere", 1, false, false, false},
      {"no console at all", 0, false, false, false},
      {"under wine", 1, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_console_of_its_own(c.processes, c.error_on_console, c.under_wine), c.its_own)
        << c.name;
  }
}

}  // namespace
}  // namespace squash::platform
