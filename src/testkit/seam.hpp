#pragma once
// The seam's vocabulary, which the test doubles of the file seam speak.

#include "platform/file_system.hpp"

namespace squash::testkit {

using platform::Access;
using platform::DeviceError;
using platform::ErrorCode;
using platform::FileId;
using platform::FileKind;
using platform::FileSystem;
using platform::Handle;
using platform::NameVisitor;
using platform::Result;
using platform::Status;

}  // namespace squash::testkit
