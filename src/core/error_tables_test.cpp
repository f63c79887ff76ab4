/*
 * Pins both error tables to literal run error numbers, one parameterised case per listed row, then
 * checks how check_call and run_error_for choose between the tables. The table cases call the
 * lookups directly, while the last test goes through a whole Status, where a device error and the
 * call's own code can be present together.
 */
#include "core/error_tables.hpp"

#include <gtest/gtest.h>

#include "core/platform_check.hpp"

namespace squash::core {
namespace {

using platform::DeviceError;
using platform::ErrorCode;
using platform::Status;

// The expected number is a plain int, so a row states the number itself instead of repeating the
// constant used by the table.
struct CodeCase {
  int code;
  int run_error;

  // GoogleTest finds this by argument-dependent lookup and names a failing case with it, such as
  // "2 -> 53", where it would otherwise dump the raw bytes.
  friend void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << c.code << " -> " << c.run_error;
  }
};

class PlatformErrorTableTest : public testing::TestWithParam<CodeCase> {};

TEST_P(PlatformErrorTableTest, GivesTheRunErrorOfEachRow) {
  EXPECT_EQ(run_error_for_platform_code(static_cast<ErrorCode>(GetParam().code)),
            GetParam().run_error)
      << "code " << std::hex << GetParam().code;
}

// The last two rows lie outside the table: 0x22 is the first index past its end and 0xFF is far
// beyond, and both must fall back to 75.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlatformErrorTableTest,
    testing::Values(CodeCase{0x00, 51}, CodeCase{0x01, 75}, CodeCase{0x02, 53}, CodeCase{0x03, 76},
                    CodeCase{0x04, 67}, CodeCase{0x05, 75}, CodeCase{0x06, 51}, CodeCase{0x07, 241},
                    CodeCase{0x08, 7}, CodeCase{0x09, 241}, CodeCase{0x0A, 241}, CodeCase{0x0B, 51},
                    CodeCase{0x0D, 51}, CodeCase{0x0E, 68}, CodeCase{0x0F, 68}, CodeCase{0x10, 75},
                    CodeCase{0x11, 74}, CodeCase{0x12, 53}, CodeCase{0x13, 70}, CodeCase{0x14, 68},
                    CodeCase{0x15, 71}, CodeCase{0x16, 51}, CodeCase{0x17, 72}, CodeCase{0x18, 51},
                    CodeCase{0x19, 72}, CodeCase{0x1B, 72}, CodeCase{0x1C, 27}, CodeCase{0x1D, 72},
                    CodeCase{0x1E, 72}, CodeCase{0x1F, 57}, CodeCase{0x20, 70}, CodeCase{0x21, 70},
                    CodeCase{0x22, 75}, CodeCase{0xFF, 75}));

class DeviceErrorTableTest : public testing::TestWithParam<CodeCase> {};

TEST_P(DeviceErrorTableTest, GivesTheRunErrorOfEachRow) {
  EXPECT_EQ(run_error_for_device_code(static_cast<DeviceError>(GetParam().code)),
            GetParam().run_error)
      << "device code " << GetParam().code;
}

// The last row reaches past the sixteen entries: 0x12 & 0x0F is 2, so it must give 71 like code 2.
INSTANTIATE_TEST_SUITE_P(Rows, DeviceErrorTableTest,
                         testing::Values(CodeCase{0, 70}, CodeCase{1, 68}, CodeCase{2, 71},
                                         CodeCase{3, 51}, CodeCase{4, 72}, CodeCase{5, 51},
                                         CodeCase{6, 72}, CodeCase{7, 72}, CodeCase{8, 72},
                                         CodeCase{9, 27}, CodeCase{10, 72}, CodeCase{11, 72},
                                         CodeCase{12, 57}, CodeCase{13, 51}, CodeCase{14, 51},
                                         CodeCase{15, 51},
                                         CodeCase{0x12, 71}));  // only the low four bits count

// Sharing violation suits this test because the two tables disagree on it, so the result shows
// which table was asked.
TEST(PlatformCheckTest, ADeviceErrorOutranksTheCallsOwnAnswer) {
  Status both = Status::refusal(ErrorCode::sharing_violation);
  both.device = DeviceError::sharing_violation;
  EXPECT_EQ(run_error_for(both), 51)
      << "a sharing violation is 51 from the device, 70 from the call";
  EXPECT_EQ(run_error_for(Status::refusal(ErrorCode::sharing_violation)), 70);
  // The call's own code reports success here, so the error can come from the device field alone.
  Status device_on_success{};
  device_on_success.device = DeviceError::write_protected;
  EXPECT_EQ(run_error_for(device_on_success), 70);
  try {
    check_call(device_on_success, STEP_WRITE_TEXT);
    // FAIL records the failure and returns from the test, so the handler below sees just what
    // check_call throws.
    FAIL() << "a call met by a device error succeeded";
  } catch (const RunError& error) {
    EXPECT_EQ(error, (RunError{WRITE_PROTECTED, STEP_WRITE_TEXT}));
  }
  // The same status without the device error passes.
  EXPECT_NO_THROW(check_call(Status{}, STEP_WRITE_TEXT));
}

}  // namespace
}  // namespace squash::core
