#pragma once
// The file seam over the host's POSIX calls, on names in the current directory.

#include <sys/stat.h>

#include <map>
#include <optional>

#include "platform/file_system.hpp"
#include "platform/posix/posix_host_errors.hpp"
#include "platform/posix/posix_read_ahead.hpp"
#include "platform/posix/posix_trusted_path.hpp"
#include "platform/posix/posix_unique_fd.hpp"

namespace squash::platform {

class PosixFileSystem final : public FileSystem, public FileHints {
 public:
  PosixFileSystem() = default;
  // Closes every file still open, without reporting anything.
  ~PosixFileSystem() override = default;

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

  // fallocate's room, where the file system has it.
  void reserve(Handle handle, std::int64_t bytes) override;
  // The read-ahead's thread, on a local disk.
  void read_ahead(std::string_view name) override;
  bool known_cached(std::string_view name) override;
  // The blocks fstat told at the last length, or told now.
  std::int64_t stored_bytes(Handle handle) override;

 private:
  // An open file: its descriptor and, for one opened by name, what fstat told at the
  // open.
  struct OpenFile {
    UniqueFd fd;
    std::optional<struct stat> found;    // its identity and kind, fixed for its life
    std::optional<std::int64_t> stored;  // the bytes it held on disk at its last length
    std::int64_t reserved = 0;           // the room set aside for it so far, from 0
    // It may take nothing for as long as another program does not read it (a file
    // handed over open, a FIFO): a break ends the process in a write to it.
    bool waits_on_a_reader = false;
  };

  // Takes over a freshly opened descriptor, of the status `found` where the walk told it:
  // refuses what is neither a disk file nor a character device, and puts a device's descriptor back
  // into blocking mode (a disk file's reads and writes never wait for it).
  Result<Handle> adopt(UniqueFd fd, const std::optional<struct stat>& found);
  // Keeps `file` open under its handle; refused when there is no memory to keep it by.
  Result<Handle> keep(OpenFile file);
  // What the host knows of the open file; `call` names the call it is for.
  Result<struct stat> stat_of(Handle handle, SeamCall call) const;
  // open_trusted, made again once the read-ahead's thread holds no descriptor when the
  // process has none left.
  TrustedOpen open_path(const std::string& path, int flags, mode_t mode = 0);
  // The refusal for a walk of `path` for `call` that opened nothing.
  static Status failed_walk(const std::string& path, const TrustedOpen& walk, SeamCall call);
  // The descriptor behind `handle`, or -1 when the handle is not open.
  int fd_of(Handle handle) const;
  // The open file behind `handle`, or nothing when the handle is not open.
  OpenFile* file_of(Handle handle);

  std::map<Handle, OpenFile> open_files_;
  PosixReadAhead read_ahead_;
};

}  // namespace squash::platform
