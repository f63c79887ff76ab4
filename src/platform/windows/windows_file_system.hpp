#pragma once
// The file seam over the Win32 file calls, on names in the current directory.

#include <map>

#include "platform/file_system.hpp"
#include "platform/windows/windows_unique_handle.hpp"

namespace squash::platform {

// No FileHints: NTFS sets a file's room aside as its length grows, and the Windows cache
// manager reads a file ahead by itself as it is read in order.
class WindowsFileSystem final : public FileSystem {
 public:
  WindowsFileSystem() = default;
  // Closes every file still open, without reporting anything.
  ~WindowsFileSystem() override = default;

  Result<Handle> open_existing(std::string_view name, Access access) override;
  Result<Handle> create(std::string_view name) override;
  Result<FileKind> kind(Handle handle) override;
  Result<FileId> file_id_of(std::string_view name) override;
  std::optional<FileId> standard_error_id() override;
  Status list_names(NameVisitor& visitor) override;
  Result<Handle> open_inherited(int number) override;
  Result<Handle> open_fifo(std::string_view name) override;
  Result<FileId> file_id(Handle handle) override;
  Status lock(Handle handle) override;
  Result<std::int64_t> length(Handle handle) override;
  Result<std::size_t> read_at(Handle handle, std::int64_t position, std::span<char> into) override;
  Result<std::size_t> append(Handle handle, std::span<const char> bytes) override;
  Status cut(Handle handle) override;
  Status close(Handle handle) override;

 private:
  // Takes over a freshly opened handle: refuses what is neither a disk file nor a
  // character device.
  Result<Handle> adopt(UniqueHandle file);
  // Keeps `file` open under a handle of its own; refused when there is no memory to keep
  // it by.
  Result<Handle> keep(UniqueHandle file);
  // The host's handle behind `handle`, or INVALID_HANDLE_VALUE when it is not open.
  HANDLE host_handle(Handle handle) const;

  std::map<Handle, UniqueHandle> open_files_;
  Handle next_handle_ = 1;
};

}  // namespace squash::platform
