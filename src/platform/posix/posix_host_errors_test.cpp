#include "platform/posix/posix_host_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace squash::platform {
namespace {

struct RefusalCase {
  int host_error;
  HostCall call;
  ErrorCode code;

  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << "errno " << c.host_error; }
};

class HostRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(HostRefusalTest, KeepsTheConditionsApart) {
  const Status status = status_from_host_error(GetParam().host_error, GetParam().call);
  EXPECT_TRUE(status.refused);
  EXPECT_FALSE(status.device);
  EXPECT_EQ(status.code, GetParam().code) << "errno " << GetParam().host_error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostRefusalTest,
    testing::Values(RefusalCase{ENOENT, HostCall::open, ErrorCode::file_not_found},
                    RefusalCase{ENOTDIR, HostCall::open, ErrorCode::path_not_found},
                    RefusalCase{ELOOP, HostCall::create, ErrorCode::path_not_found},
                    RefusalCase{EMFILE, HostCall::open, ErrorCode::too_many_open_files},
                    RefusalCase{ENFILE, HostCall::create, ErrorCode::too_many_open_files},
                    RefusalCase{EACCES, HostCall::open, ErrorCode::access_denied},
                    RefusalCase{EISDIR, HostCall::open, ErrorCode::access_denied},
                    RefusalCase{EROFS, HostCall::create, ErrorCode::write_protected},
                    RefusalCase{EBADF, HostCall::seek, ErrorCode::invalid_handle},
                    RefusalCase{EBADF, HostCall::read, ErrorCode::access_denied},
                    RefusalCase{ETXTBSY, HostCall::open, ErrorCode::sharing_violation},
                    RefusalCase{EAGAIN, HostCall::write, ErrorCode::lock_violation},
                    RefusalCase{ENOMEDIUM, HostCall::open, ErrorCode::drive_not_ready},
                    RefusalCase{ENODEV, HostCall::open, ErrorCode::invalid_drive},
                    RefusalCase{ENXIO, HostCall::open, ErrorCode::invalid_drive},
                    RefusalCase{ENOSPC, HostCall::create, ErrorCode::access_denied},
                    RefusalCase{EPROTO, HostCall::close, ErrorCode::unlisted}));

TEST(HostDeviceFaultTest, AnIoErrorIsADeviceFaultNamedByItsCall) {
  EXPECT_EQ(status_from_host_error(EIO, HostCall::read).device, DeviceError::read_fault);
  EXPECT_EQ(status_from_host_error(EIO, HostCall::write).device, DeviceError::write_fault);
  EXPECT_EQ(status_from_host_error(EIO, HostCall::close).device, DeviceError::general_failure);
}

}  // namespace
}  // namespace squash::platform
