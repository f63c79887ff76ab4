#include "platform/posix/posix_host_errors.hpp"

#include <array>
#include <cerrno>
#include <cstring>

namespace squash::platform {
namespace {

struct HostErrorRow {
  int host_error;
  ErrorCode code;
  const char* reason;
};

// Host error -> platform code. Rows that read differently by call (a device fault,
// a handle without the access asked for, a full disk) are handled before this table.
constexpr std::array HOST_ERROR_TABLE{
    HostErrorRow{ENOENT, ErrorCode::file_not_found, "no file of that name"},
    HostErrorRow{ENOTDIR, ErrorCode::path_not_found, "a part of the path is no directory"},
    HostErrorRow{ELOOP, ErrorCode::path_not_found, "symbolic links loop"},
    HostErrorRow{ENAMETOOLONG, ErrorCode::path_not_found, "the name is too long for the host"},
    HostErrorRow{EMFILE, ErrorCode::too_many_open_files, "the process has no descriptor left"},
    HostErrorRow{ENFILE, ErrorCode::too_many_open_files, "the host has no open file left"},
    HostErrorRow{EACCES, ErrorCode::access_denied, "permissions refuse the access"},
    HostErrorRow{EPERM, ErrorCode::access_denied, "the operation is not permitted"},
    HostErrorRow{EISDIR, ErrorCode::access_denied, "a directory is no file to open"},
    HostErrorRow{EBADF, ErrorCode::invalid_handle, "the handle is not open"},
    HostErrorRow{ENOMEM, ErrorCode::insufficient_memory, "the host is out of memory"},
    HostErrorRow{ENXIO, ErrorCode::invalid_drive, "the device behind the name is not there"},
    HostErrorRow{ENODEV, ErrorCode::invalid_drive, "no such device"},
    HostErrorRow{EROFS, ErrorCode::write_protected, "the file system is mounted read-only"},
    HostErrorRow{ETXTBSY, ErrorCode::sharing_violation, "the file is in use as a running program"},
    HostErrorRow{EAGAIN, ErrorCode::lock_violation, "a lock held by another process is in the way"},
    HostErrorRow{ENOLCK, ErrorCode::unlisted, "no lock could be had"},
    HostErrorRow{EDEADLK, ErrorCode::lock_violation, "waiting for the lock would deadlock"},
#ifdef ENOMEDIUM  // Linux's alone
    HostErrorRow{ENOMEDIUM, ErrorCode::drive_not_ready, "no medium in the drive"},
#endif
};

}  // namespace

bool is_disk_full(int host_error) {
  return host_error == ENOSPC || host_error == EDQUOT || host_error == EFBIG;
}

// The status for `host_error`, without the host's words.
static Status status_without_words(int host_error, SeamCall call) {
  // EIO is the host's device fault: it comes from the device, not from the call.
  if (host_error == EIO) {
    return Status::device_fault(device_fault_for(call));
  }
  // Every handle the layer gives out is valid, so a read or write refused as a bad
  // handle is one that was not opened for that direction.
  if (host_error == EBADF && (call == SeamCall::read_at || call == SeamCall::append)) {
    return Status::refusal(ErrorCode::access_denied);
  }
  // Outside a write, a full disk refuses the new file or length, as a full directory does.
  if (is_disk_full(host_error)) {
    return Status::refusal(ErrorCode::access_denied);
  }
  for (const HostErrorRow& row : HOST_ERROR_TABLE) {
    if (row.host_error == host_error) {
      return Status::refusal(row.code);
    }
  }
  return Status::refusal(ErrorCode::unlisted);
}

Status status_from_host_error(int host_error, SeamCall call) {
  Status status = status_without_words(host_error, call);
  status.words = std::strerror(host_error);
  // A file system that takes no new file or length at all (a read-only FUSE one answers
  // ENOSYS or EOPNOTSUPP) may not be written, as a read-only mount may not.
  status.for_want_of_access = host_error == EACCES || host_error == EPERM || host_error == EROFS ||
                              host_error == ENOSYS || host_error == EOPNOTSUPP;
  return status;
}

}  // namespace squash::platform
