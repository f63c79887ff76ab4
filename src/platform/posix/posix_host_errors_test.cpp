/*
 * Checks how an error number, together with the seam call that met it, becomes a Status. No host
 * call has to fail for this: every test hands errno constants straight to status_from_host_error.
 * One table covers plain refusals, another test covers EIO, which turns into a device fault, and
 * the last covers the for_want_of_access flag, which is worked out apart from the code. The tests
 * share no state.
 */
#include "platform/posix/posix_host_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace squash::platform {
namespace {

struct RefusalCase {
  int host_error;
  SeamCall call;
  ErrorCode code;

  // GoogleTest finds this by argument-dependent lookup and prints a failing parameter through it,
  // rather than as the raw bytes of the struct.
  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << "errno " << c.host_error; }
};

class HostRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(HostRefusalTest, KeepsTheConditionsApart) {
  const Status status = status_from_host_error(GetParam().host_error, GetParam().call);
  EXPECT_TRUE(status.refused);
  EXPECT_FALSE(status.device);
  EXPECT_EQ(status.code, GetParam().code) << "errno " << GetParam().host_error;
}

// The call decides the code for EBADF: length gives invalid_handle, while read_at gives
// access_denied because the handle counts as opened for the other direction. ENOSPC is answered
// before the table lookup, and EPROTO matches no row, so it falls through to unlisted.
INSTANTIATE_TEST_SUITE_P(
    Table, HostRefusalTest,
    testing::Values(RefusalCase{ENOENT, SeamCall::open_existing, ErrorCode::file_not_found},
                    RefusalCase{ENOTDIR, SeamCall::open_existing, ErrorCode::path_not_found},
                    RefusalCase{ELOOP, SeamCall::create, ErrorCode::path_not_found},
                    RefusalCase{EMFILE, SeamCall::open_existing, ErrorCode::too_many_open_files},
                    RefusalCase{ENFILE, SeamCall::create, ErrorCode::too_many_open_files},
                    RefusalCase{EACCES, SeamCall::open_existing, ErrorCode::access_denied},
                    RefusalCase{EISDIR, SeamCall::open_existing, ErrorCode::access_denied},
                    RefusalCase{EROFS, SeamCall::create, ErrorCode::write_protected},
                    RefusalCase{EBADF, SeamCall::length, ErrorCode::invalid_handle},
                    RefusalCase{EBADF, SeamCall::read_at, ErrorCode::access_denied},
                    RefusalCase{ETXTBSY, SeamCall::open_existing, ErrorCode::sharing_violation},
                    RefusalCase{EAGAIN, SeamCall::append, ErrorCode::lock_violation},
                    RefusalCase{ENOMEDIUM, SeamCall::open_existing, ErrorCode::drive_not_ready},
                    RefusalCase{ENODEV, SeamCall::open_existing, ErrorCode::invalid_drive},
                    RefusalCase{ENXIO, SeamCall::open_existing, ErrorCode::invalid_drive},
                    RefusalCase{ENOSPC, SeamCall::create, ErrorCode::access_denied},
                    RefusalCase{EPROTO, SeamCall::close, ErrorCode::unlisted}));

TEST(HostDeviceFaultTest, AnIoErrorIsADeviceFaultNamedByItsCall) {
  EXPECT_EQ(status_from_host_error(EIO, SeamCall::read_at).device, DeviceError::read_fault);
  EXPECT_EQ(status_from_host_error(EIO, SeamCall::append).device, DeviceError::write_fault);
  EXPECT_EQ(status_from_host_error(EIO, SeamCall::close).device, DeviceError::general_failure);
}

// The refusals that mean the file may not be written here, for which SQUASH's refusal
// says to write elsewhere: no access, a read-only mount, or a file system that takes no
// new file or length at all (a read-only FUSE one).
TEST(HostRefusalTest, TheRefusalsOfAFileSystemThatMayNotBeWrittenAreToldAsSuch) {
  struct Case {
    int host_error;
    bool for_want_of_access;
  };
  // The flag cannot be read off the code. Under create, ENOSPC and EACCES both give access_denied,
  // yet only EACCES sets it; ENOSYS and EOPNOTSUPP have no table row, yet set it.
  const Case cases[] = {{EACCES, true},     {EPERM, true},   {EROFS, true}, {ENOSYS, true},
                        {EOPNOTSUPP, true}, {ENOENT, false}, {EIO, false},  {ENOSPC, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(status_from_host_error(c.host_error, SeamCall::create).for_want_of_access,
              c.for_want_of_access)
        << std::strerror(c.host_error);
  }
}

}  // namespace
}  // namespace squash::platform
