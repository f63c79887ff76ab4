#pragma once
// An in-memory file system for tests: named files in one directory, with the contract
// of the file seam and nothing of the host.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "testkit/seam.hpp"

namespace squash::testkit {

struct MemoryFile {
  std::string bytes;
  bool readable = true;
  bool writable = true;
  bool directory = false;  // neither a disk file nor a device: never opened
  FileKind kind = FileKind::disk_file;
  // A spot that cannot be read, as on a damaged disk: every read that would take this
  // byte fails with a read fault.
  std::optional<std::size_t> bad_byte = std::nullopt;
  // What file_id gives for it; 0 is replaced by a number of its own when the file is put.
  // Two names put with one number stand for two links of one file as far as file_id
  // tells, though their bytes stay apart.
  std::uint64_t inode = 0;
  // The bytes it holds on disk, as a sparse file holds fewer than its length; its length
  // when not set.
  std::optional<std::int64_t> stored = std::nullopt;
};

class MemoryFileSystem final : public FileSystem, public platform::FileHints {
 public:
  // Puts `file` under `name`, replacing what was there.
  void put(const std::string& name, MemoryFile file);
  void put_bytes(const std::string& name, std::string bytes) {
    put(name, MemoryFile{std::move(bytes)});
  }

  // Moves the file `from` (which must exist) to the name `to`, replacing what was there,
  // as a rename does; nothing when `to` is empty: the file is removed.
  void rename(const std::string& from, const std::string& to);

  // The bytes of `name`, or nothing when there is no such file.
  std::optional<std::string> bytes_of(const std::string& name) const;
  const std::map<std::string, MemoryFile>& files() const { return files_; }
  std::size_t open_count() const { return open_.size(); }

  // When set, all files together hold at most this many bytes: a write beyond it is
  // accepted only as far as it fits, as on a full disk.
  std::optional<std::size_t> capacity;

  // When set, the name of the file that standard error writes to.
  std::optional<std::string> standard_error_name;
  // When set, the name of the file that standard output writes to.
  std::optional<std::string> standard_output_name;

  // A call of read_ahead: the name asked for, and the name of the file opened last
  // before it (empty when none was).
  struct ReadAheadAsk {
    std::string name;
    std::string opened_last;
    bool operator==(const ReadAheadAsk&) const = default;
  };
  // Every read_ahead call, in order.
  std::vector<ReadAheadAsk> read_ahead_asks;

  Result<Handle> open_existing(std::string_view name, Access access) override;
  Result<Handle> create(std::string_view name) override;
  Result<FileKind> kind(Handle handle) override;
  Result<FileId> file_id_of(std::string_view name) override;
  // The file named `standard_error_name`, when one is set and exists.
  std::optional<FileId> standard_error_id() override;
  Status list_names(NameVisitor& visitor) override;
  // Standard output is the file named `standard_output_name`, opened for writing at its
  // end; refused when none is set, and for any other number.
  Result<Handle> open_inherited(int number) override;
  // It holds no FIFO: refused.
  Result<Handle> open_fifo(std::string_view name) override;
  Result<FileId> file_id(Handle handle) override;
  Status lock(Handle handle) override;
  Result<std::int64_t> length(Handle handle) override;
  Result<std::size_t> read_at(Handle handle, std::int64_t position, std::span<char> into) override;
  Result<std::size_t> append(Handle handle, std::span<const char> bytes) override;
  Status cut(Handle handle) override;
  Status close(Handle handle) override;
  // Nothing: memory needs no room set aside.
  void reserve(Handle handle, std::int64_t bytes) override;
  // Counts the call in `read_ahead_asks`; memory needs no cache.
  void read_ahead(std::string_view name) override;
  // Whether `name` is among `cached_names`: as a host's read ahead found it, or not.
  bool known_cached(std::string_view name) override;
  // The files a read ahead has found in the cache, for known_cached; none at first, as
  // where no read ahead has looked.
  std::set<std::string, std::less<>> cached_names;
  // The file's `stored`, else its length.
  std::int64_t stored_bytes(Handle handle) override;

 private:
  struct OpenFile {
    std::string name;
    Access access;
    std::int64_t appends_at = 0;  // where the next append writes
  };
  OpenFile* find(Handle handle);
  Result<Handle> open_as(std::string name, Access access);
  std::size_t bytes_stored() const;

  std::map<std::string, MemoryFile> files_;
  std::map<Handle, OpenFile> open_;
  std::map<std::string, Handle> locks_;  // file name -> the handle that holds its lock
  std::string opened_last_;
  Handle next_handle_ = 5;
  std::uint64_t next_inode_ = 1;
};

}  // namespace squash::testkit
