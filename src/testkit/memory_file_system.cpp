/*
 * Serves the file seam's calls from byte strings kept in a map by file name. Opening stores a name
 * and an access under a fresh handle; later calls find that record by its handle and look the file
 * up by name again, so a handle follows the name and not the file it was opened on. Each handle
 * has its own append position, moved by append and used by cut, and no call moves a read position.
 * Locks are kept by name for all handles together, and close gives them back.
 */
#include "testkit/memory_file_system.hpp"

#include <algorithm>

namespace squash::testkit {
namespace {

bool grants(const MemoryFile& file, Access access) {
  switch (access) {
    case Access::read_write:
      return file.readable && file.writable;
    case Access::write_only:
      return file.writable;
    case Access::read_only:
      return file.readable;
  }
  // Reached only by a value outside the enumerators, which is granted nothing.
  return false;
}

bool reads(Access access) {
  return access != Access::write_only;
}
bool writes(Access access) {
  return access != Access::read_only;
}

// The one device all the files of a memory file system are on.
constexpr std::uint64_t MEMORY_DEVICE = 1;

template <class T>
Result<T> refused(ErrorCode code) {
  // The value is just a default T, so a caller must look at the status before using it.
  return Result<T>{T{}, Status::refusal(code)};
}

}  // namespace

void MemoryFileSystem::put(const std::string& name, MemoryFile file) {
  // Putting a file without a number over an old name gives that name a new identity. A number set
  // by the caller is kept and does not advance the counter.
  if (file.inode == 0) {
    file.inode = next_inode_++;
  }
  files_[name] = std::move(file);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  // Taken out before the erase, so that a rename to the same name keeps the file. It does not go
  // through put, so the inode moves along unchanged. A missing `from` throws here, before anything
  // has changed.
  MemoryFile file = files_.at(from);
  files_.erase(from);
  if (!to.empty()) {
    files_[to] = std::move(file);
  }
}

std::optional<std::string> MemoryFileSystem::bytes_of(const std::string& name) const {
  auto it = files_.find(name);
  if (it == files_.end()) {
    return std::nullopt;
  }
  return it->second.bytes;
}

MemoryFileSystem::OpenFile* MemoryFileSystem::find(Handle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

std::size_t MemoryFileSystem::bytes_stored() const {
  std::size_t total = 0;
  for (const auto& [name, file] : files_) {
    // Counts lengths, not the `stored` figure, which has no part in the capacity.
    total += file.bytes.size();
  }
  return total;
}

Result<Handle> MemoryFileSystem::open_as(std::string name, Access access) {
  const Handle handle = next_handle_++;
  // Must come before the name is moved away on the next line.
  opened_last_ = name;
  open_.emplace(handle, OpenFile{std::move(name), access});
  return Result<Handle>{handle, {}};
}

Result<Handle> MemoryFileSystem::open_existing(std::string_view name, Access access) {
  auto it = files_.find(std::string(name));
  if (it == files_.end()) {
    return refused<Handle>(ErrorCode::file_not_found);
  }
  // A directory is denied whatever its flags say, and a missing name has already been told apart
  // from a denied one.
  if (it->second.directory || !grants(it->second, access)) {
    return refused<Handle>(ErrorCode::access_denied);
  }
  return open_as(it->first, access);
}

Result<Handle> MemoryFileSystem::create(std::string_view name) {
  const std::string key(name);
  auto it = files_.find(key);
  if (it == files_.end()) {
    // Only a new name gets an empty file. An existing one keeps its bytes and is written over from
    // position 0: "abcdef" after an append of "xy" holds "xycdef", and cut then leaves "xy".
    put(key, MemoryFile{});
  } else if (it->second.directory || !grants(it->second, Access::read_write)) {
    return refused<Handle>(ErrorCode::access_denied);
  }
  return open_as(key, Access::read_write);
}

Result<FileKind> MemoryFileSystem::kind(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return refused<FileKind>(ErrorCode::invalid_handle);
  }
  return Result<FileKind>{files_[open->name].kind, {}};
}

Result<FileId> MemoryFileSystem::file_id_of(std::string_view name) {
  auto it = files_.find(std::string(name));
  if (it == files_.end()) {
    return refused<FileId>(ErrorCode::file_not_found);
  }
  return Result<FileId>{FileId{MEMORY_DEVICE, it->second.inode}, {}};
}

void MemoryFileSystem::read_ahead(std::string_view name) {
  read_ahead_asks.push_back({std::string(name), opened_last_});
}

bool MemoryFileSystem::known_cached(std::string_view name) {
  return cached_names.contains(name);
}

void MemoryFileSystem::reserve(Handle /*handle*/, std::int64_t /*bytes*/) {}

std::int64_t MemoryFileSystem::stored_bytes(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return 0;
  }
  const MemoryFile& file = files_[open->name];
  return file.stored.value_or(static_cast<std::int64_t>(file.bytes.size()));
}

Result<Handle> MemoryFileSystem::open_fifo(std::string_view /*name*/) {
  return refused<Handle>(ErrorCode::access_denied);
}

Result<Handle> MemoryFileSystem::open_inherited(int number) {
  if (number != platform::STANDARD_OUTPUT || !standard_output_name ||
      !files_.contains(*standard_output_name)) {
    return refused<Handle>(ErrorCode::invalid_handle);
  }
  const auto opened = open_as(*standard_output_name, Access::write_only);
  // The handle was added just above, so find gives a record here. Starting at the end keeps what
  // the file already holds.
  find(opened.value())->appends_at =
      static_cast<std::int64_t>(files_[*standard_output_name].bytes.size());
  return opened;
}

Status MemoryFileSystem::list_names(NameVisitor& visitor) {
  for (const auto& [name, file] : files_) {
    visitor.visit(name, file.directory ? std::nullopt
                                       : std::optional<FileId>(FileId{MEMORY_DEVICE, file.inode}));
  }
  return {};
}

std::optional<FileId> MemoryFileSystem::standard_error_id() {
  if (!standard_error_name) {
    return std::nullopt;
  }
  const auto found = file_id_of(*standard_error_name);
  return found.status.ok() ? std::optional<FileId>(found.value()) : std::nullopt;
}

Result<FileId> MemoryFileSystem::file_id(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return refused<FileId>(ErrorCode::invalid_handle);
  }
  return Result<FileId>{FileId{MEMORY_DEVICE, files_[open->name].inode}, {}};
}

Status MemoryFileSystem::lock(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // emplace leaves an existing entry alone, so a handle that locks its file again succeeds, while
  // a second handle on the same name is refused.
  const auto [held, taken] = locks_.emplace(open->name, handle);
  if (!taken && held->second != handle) {
    return Status::refusal(ErrorCode::lock_violation);
  }
  return {};
}

Result<std::int64_t> MemoryFileSystem::length(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return refused<std::int64_t>(ErrorCode::invalid_handle);
  }
  return Result<std::int64_t>{static_cast<std::int64_t>(files_[open->name].bytes.size()), {}};
}

Result<std::size_t> MemoryFileSystem::read_at(Handle handle, std::int64_t at,
                                              std::span<char> into) {
  OpenFile* open = find(handle);
  if (!open) {
    return refused<std::size_t>(ErrorCode::invalid_handle);
  }
  if (!reads(open->access)) {
    return refused<std::size_t>(ErrorCode::access_denied);
  }
  const MemoryFile& file = files_[open->name];
  const std::string& bytes = file.bytes;
  const auto position = static_cast<std::size_t>(at);
  const std::size_t count =
      position >= bytes.size() ? 0 : std::min(into.size(), bytes.size() - position);
  // The whole read fails if its range takes in the bad byte, and nothing is copied. With the bad
  // byte at 5 in a file of 10, four bytes from 0 are read, but four from 4 fail. A read at or past
  // the end has count 0 and never meets it.
  if (file.bad_byte && *file.bad_byte >= position && *file.bad_byte < position + count) {
    return Result<std::size_t>{0, Status::device_fault(DeviceError::read_fault)};
  }
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), count, into.begin());
  return Result<std::size_t>{count, {}};
}

Result<std::size_t> MemoryFileSystem::append(Handle handle, std::span<const char> bytes) {
  OpenFile* open = find(handle);
  if (!open) {
    return refused<std::size_t>(ErrorCode::invalid_handle);
  }
  if (!writes(open->access)) {
    return refused<std::size_t>(ErrorCode::access_denied);
  }
  std::string& stored = files_[open->name].bytes;
  const auto position = static_cast<std::size_t>(open->appends_at);
  std::size_t count = bytes.size();
  if (capacity) {
    // Only growth needs room; bytes written over do not. With one file of 10 bytes, a capacity of
    // 11 and 5 bytes written at 8, the file would grow by 3 but has room for 1, so 3 bytes are
    // taken and it ends at 11.
    const std::size_t grows =
        position + count > stored.size() ? position + count - stored.size() : 0;
    const std::size_t room = *capacity > bytes_stored() ? *capacity - bytes_stored() : 0;
    if (grows > room) {
      count -= grows - room;
    }
  }
  if (position + count > stored.size()) {
    // The copy below writes in place, so the string must reach that far first. A gap, left when
    // another handle cut the file shorter, fills with zeros.
    stored.resize(position + count, '\0');
  }
  std::copy_n(bytes.begin(), count, stored.begin() + static_cast<std::ptrdiff_t>(position));
  open->appends_at += static_cast<std::int64_t>(count);
  return Result<std::size_t>{count, {}};
}

Status MemoryFileSystem::cut(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  if (!writes(open->access)) {
    return Status::refusal(ErrorCode::access_denied);
  }
  files_[open->name].bytes.resize(static_cast<std::size_t>(open->appends_at), '\0');
  return {};
}

Status MemoryFileSystem::close(Handle handle) {
  OpenFile* open = find(handle);
  if (!open) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // Only the handle that holds the lock gives it back. This comes before the erase, which destroys
  // the record `open` points to.
  if (auto held = locks_.find(open->name); held != locks_.end() && held->second == handle) {
    locks_.erase(held);
  }
  open_.erase(handle);
  return {};
}

}  // namespace squash::testkit
