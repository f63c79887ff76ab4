#pragma once
// The calls of the file seam, named once: a host's home names by them the call that met a
// host error, and the tests' faulty file system strikes calls by them.

#include <cstdint>

#include "platform/file_system.hpp"

namespace squash::platform {

// Every member of FileSystem that can be refused.
enum class SeamCall : std::uint8_t {
  open_existing,
  create,
  kind,
  open_inherited,
  open_fifo,
  file_id_of,
  file_id,
  list_names,
  lock,
  length,
  read_at,
  append,
  cut,
  close,
};

// The device fault that a call meeting the host's own device error (EIO,
// ERROR_IO_DEVICE) reports: a read fault for a read or the listing, a write fault for an append, a
// general failure for any other call.
constexpr DeviceError device_fault_for(SeamCall call) {
  switch (call) {
    case SeamCall::read_at:
    case SeamCall::list_names:
      return DeviceError::read_fault;
    case SeamCall::append:
      return DeviceError::write_fault;
    default:
      return DeviceError::general_failure;
  }
}

}  // namespace squash::platform
