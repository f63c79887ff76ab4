#include "platform/posix/posix_file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "platform/posix/posix_break_signals.hpp"
#include "platform/posix/posix_host_errors.hpp"
#include "platform/posix/posix_trusted_path.hpp"

namespace squash::platform {
namespace {

// New files get every read and write permission that the user's umask leaves.
constexpr mode_t NEW_FILE_MODE = 0666;

// Opens never block (a FIFO would wait for its other end) and never take a terminal
// as the controlling one; descriptors do not leak into other programs.
constexpr int OPEN_FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int access_flags(Access access) {
  switch (access) {
    case Access::read_write:
      return O_RDWR;
    case Access::write_only:
      return O_WRONLY;
    case Access::read_only:
      return O_RDONLY;
  }
  return O_RDONLY;
}

int whence_of(Origin origin) {
  switch (origin) {
    case Origin::start:
      return SEEK_SET;
    case Origin::current:
      return SEEK_CUR;
    case Origin::end:
      return SEEK_END;
  }
  return SEEK_SET;
}

bool is_file_or_character_device(mode_t mode) {
  return S_ISREG(mode) || S_ISCHR(mode);
}

template <class T>
Result<T> failed(Status status) {
  return Result<T>{T{}, status};
}

// Why a name that is neither a disk file nor a character device is refused.
constexpr const char* NO_FILE_WORDS =
    "it is no file to read or write (a directory, a FIFO or a socket)";

// The refusal for an open of `path` that failed with `host_error`. A FIFO with no reader,
// or a socket, answers a non-blocking open with ENXIO: it is no file, whatever the device
// rows of the table would say.
Status failed_open(const std::string& path, int host_error, SeamCall call) {
  struct stat st {};
  if (host_error == ENXIO && ::stat(path.c_str(), &st) == 0 &&
      !is_file_or_character_device(st.st_mode)) {
    return Status::refusal(ErrorCode::access_denied, NO_FILE_WORDS);
  }
  return status_from_host_error(host_error, call);
}

template <class T>
Result<T> host_failed(SeamCall call) {
  return failed<T>(status_from_host_error(errno, call));
}

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

template <class T>
Result<T> not_open() {
  return failed<T>(Status::refusal(ErrorCode::invalid_handle));
}

}  // namespace

int PosixFileSystem::fd_of(Handle handle) const {
  auto it = open_files_.find(handle);
  return it == open_files_.end() ? -1 : it->second.fd.get();
}

PosixFileSystem::OpenFile* PosixFileSystem::file_of(Handle handle) {
  auto it = open_files_.find(handle);
  return it == open_files_.end() ? nullptr : &it->second;
}

Result<Handle> PosixFileSystem::adopt(UniqueFd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return host_failed<Handle>(SeamCall::open_existing);
  }
  if (!is_file_or_character_device(st.st_mode)) {
    return failed<Handle>(Status::refusal(ErrorCode::access_denied, NO_FILE_WORDS));
  }
  // O_NONBLOCK kept the open from waiting on a FIFO; a disk file's reads and writes do
  // not look at it, a device's do.
  const bool disk_file = S_ISREG(st.st_mode);
  if (!disk_file) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return host_failed<Handle>(SeamCall::open_existing);
    }
  }
  return keep(
      OpenFile{std::move(fd), st, disk_file ? std::optional<std::int64_t>(0) : std::nullopt});
}

Result<Handle> PosixFileSystem::keep(OpenFile file) {
  const Handle handle = file.fd.get();
  try {
    open_files_.emplace(handle, std::move(file));
  } catch (const std::bad_alloc&) {
    // No memory to keep the file by: the open is refused, and the file closed again.
    return failed<Handle>(
        Status::refusal(ErrorCode::insufficient_memory, "no memory is left to keep it open"));
  }
  return Result<Handle>{handle, {}};
}

TrustedOpen PosixFileSystem::open_path(const std::string& path, int flags, mode_t mode) {
  TrustedOpen opened = open_trusted(path, flags, mode);
  if (!opened.fd && (opened.error == EMFILE || opened.error == ENFILE)) {
    // The read-ahead's thread may hold the last descriptor for a moment.
    const std::unique_lock none_held = read_ahead_.hold_no_descriptor();
    opened = open_trusted(path, flags, mode);
  }
  return opened;
}

Status PosixFileSystem::failed_walk(const std::string& path, const TrustedOpen& walk,
                                    SeamCall call) {
  if (walk.link_owner) {
    return Status::refusal(ErrorCode::access_denied, untrusted_link_words(walk));
  }
  return failed_open(path, walk.error, call);
}

Result<Handle> PosixFileSystem::open_existing(std::string_view name, Access access) {
  const std::string path(name);
  TrustedOpen opened = open_path(path, access_flags(access) | OPEN_FLAGS);
  if (!opened.fd) {
    return failed<Handle>(failed_walk(path, opened, SeamCall::open_existing));
  }
  return adopt(std::move(opened.fd));
}

Result<Handle> PosixFileSystem::create(std::string_view name) {
  const std::string path(name);
  // O_EXCL: a link under the name, even one to nothing, is never followed to create its
  // target (as root that could be any file of the host). No O_TRUNC: a file that appeared
  // since the failed open is opened as it stands, and keeps its content.
  TrustedOpen created = open_path(path, O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, NEW_FILE_MODE);
  if (!created.fd && !created.link_owner && created.error == EEXIST) {
    TrustedOpen appeared = open_path(path, O_RDWR | OPEN_FLAGS);
    if (appeared.fd) {
      return adopt(std::move(appeared.fd));
    }
    // Nothing behind the name: a link to nothing, refused as the creation was.
    if (!appeared.link_owner && appeared.error == ENOENT) {
      Status refused = status_from_host_error(EEXIST, SeamCall::create);
      refused.words = "it is a symbolic link to nothing, which is never followed to create a file";
      return failed<Handle>(refused);
    }
    return failed<Handle>(failed_walk(path, appeared, SeamCall::create));
  }
  if (!created.fd) {
    return failed<Handle>(failed_walk(path, created, SeamCall::create));
  }
  return adopt(std::move(created.fd));
}

Result<Handle> PosixFileSystem::open_standard_output() {
  UniqueFd fd(
      take_descriptor(read_ahead_, [] { return ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0); }));
  if (!fd) {
    return host_failed<Handle>(SeamCall::open_standard_output);
  }
  // Standard output is written where it stands, by its own position: an O_APPEND file
  // (>>) appends, one shared with other programs moves for them too.
  const Result<Handle> kept = keep(OpenFile{std::move(fd), std::nullopt, std::nullopt});
  if (kept.status.ok()) {
    standard_output_ = kept.value();
  }
  return kept;
}

Status PosixFileSystem::list_names(NameVisitor& visitor) {
  UniqueFd fd(
      take_descriptor(read_ahead_, [] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  DIR* const directory = fd ? ::fdopendir(fd.get()) : nullptr;
  if (directory == nullptr) {
    return status_from_host_error(errno, SeamCall::list_names);
  }
  static_cast<void>(fd.release());  // the directory stream owns it now
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      visitor.visit(name);
    }
  }
  ::closedir(directory);
  return error == 0 ? Status{} : status_from_host_error(error, SeamCall::read);
}

Result<std::int64_t> PosixFileSystem::length_of(std::string_view name) {
  const std::string path(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return host_failed<std::int64_t>(SeamCall::length_of);
  }
  return Result<std::int64_t>{static_cast<std::int64_t>(st.st_size), {}};
}

void PosixFileSystem::reserve(Handle handle, std::int64_t bytes) {
#if defined(FALLOC_FL_KEEP_SIZE)
  const int fd = fd_of(handle);
  if (fd >= 0 && bytes > 0) {
    static_cast<void>(::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)));
  }
#else
  static_cast<void>(handle);
  static_cast<void>(bytes);
#endif
}

void PosixFileSystem::read_ahead(std::string_view name) {
  read_ahead_.ask(name);
}

std::optional<FileId> PosixFileSystem::standard_error_id() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return id_of(st);
}

Result<struct stat> PosixFileSystem::stat_of(Handle handle, SeamCall call) const {
  const auto it = open_files_.find(handle);
  if (it == open_files_.end()) {
    return not_open<struct stat>();
  }
  // A descriptor's file, and so its identity and kind, never change.
  if (it->second.found) {
    return Result<struct stat>{*it->second.found, {}};
  }
  struct stat st {};
  if (::fstat(it->second.fd.get(), &st) != 0) {
    return host_failed<struct stat>(call);
  }
  return Result<struct stat>{st, {}};
}

Result<FileKind> PosixFileSystem::kind(Handle handle) {
  const auto st = stat_of(handle, SeamCall::kind);
  if (!st.status.ok()) {
    return failed<FileKind>(st.status);
  }
  return Result<FileKind>{
      S_ISREG(st.value().st_mode) ? FileKind::disk_file : FileKind::character_device, {}};
}

Result<FileId> PosixFileSystem::file_id_of(std::string_view name) {
  const std::string path(name);
  struct stat st {};
  if (::fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0) {
    return host_failed<FileId>(SeamCall::file_id_of);
  }
  return Result<FileId>{id_of(st), {}};
}

Result<FileId> PosixFileSystem::file_id(Handle handle) {
  const auto st = stat_of(handle, SeamCall::file_id);
  if (!st.status.ok()) {
    return failed<FileId>(st.status);
  }
  return Result<FileId>{id_of(st.value()), {}};
}

Status PosixFileSystem::lock(Handle handle) {
  const int fd = fd_of(handle);
  if (fd < 0) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) {
      return status_from_host_error(errno, SeamCall::lock);
    }
  }
  return {};
}

Result<std::int64_t> PosixFileSystem::seek(Handle handle, std::int64_t distance, Origin origin) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::int64_t>();
  }
  const int fd = file->fd.get();
  if (file->position) {
    // The place is counted here, as lseek counts it; only the end needs the host, for
    // the length the file has now.
    std::int64_t from = 0;
    if (origin == Origin::current) {
      from = *file->position;
    } else if (origin == Origin::end) {
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        return host_failed<std::int64_t>(SeamCall::seek);
      }
      from = static_cast<std::int64_t>(st.st_size);
    }
    std::int64_t to = 0;
    if (__builtin_add_overflow(from, distance, &to)) {
      return failed<std::int64_t>(status_from_host_error(EOVERFLOW, SeamCall::seek));
    }
    if (to < 0) {
      return failed<std::int64_t>(status_from_host_error(EINVAL, SeamCall::seek));
    }
    file->position = to;
    return Result<std::int64_t>{to, {}};
  }
  const off_t position = ::lseek(fd, static_cast<off_t>(distance), whence_of(origin));
  if (position < 0) {
    return host_failed<std::int64_t>(SeamCall::seek);
  }
  return Result<std::int64_t>{static_cast<std::int64_t>(position), {}};
}

Result<std::size_t> PosixFileSystem::read(Handle handle, std::span<char> into) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::size_t>();
  }
  const int fd = file->fd.get();
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t got =
        file->position
            ? ::pread(fd, into.data() + total, into.size() - total,
                      static_cast<off_t>(*file->position + static_cast<std::int64_t>(total)))
            : ::read(fd, into.data() + total, into.size() - total);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return host_failed<std::size_t>(SeamCall::read);
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  if (file->position) {
    *file->position += static_cast<std::int64_t>(total);
  }
  return Result<std::size_t>{total, {}};
}

Result<std::size_t> PosixFileSystem::write(Handle handle, std::span<const char> bytes) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::size_t>();
  }
  const int fd = file->fd.get();
  // A disk file's bytes go to its kept position, which moves by what was taken, also
  // when the write then fails.
  struct MovePosition {
    OpenFile& file;
    const std::size_t& taken;
    ~MovePosition() {
      if (file.position) {
        *file.position += static_cast<std::int64_t>(taken);
      }
    }
  };
  // Standard output (-o -) may take nothing for as long as its reader does not read: a
  // break then ends the process there, by its signal.
  std::optional<WriteEndedByBreak> ended_by_break;
  if (handle == standard_output_) {
    ended_by_break.emplace();
  }
  std::size_t total = 0;
  const MovePosition moves{*file, total};
  while (total < bytes.size()) {
    const ssize_t put =
        file->position
            ? ::pwrite(fd, bytes.data() + total, bytes.size() - total,
                       static_cast<off_t>(*file->position + static_cast<std::int64_t>(total)))
            : ::write(fd, bytes.data() + total, bytes.size() - total);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (is_disk_full(errno)) {
        break;
      }
      const int error = errno;
      Result<std::size_t> failed_write = host_failed<std::size_t>(SeamCall::write);
      if (error == EPIPE) {
        failed_write.status.ends_by_signal = signal_for_broken_pipe();
      }
      return failed_write;
    }
    if (put == 0) {
      break;
    }
    total += static_cast<std::size_t>(put);
  }
  return Result<std::size_t>{total, {}};
}

Status PosixFileSystem::set_length(Handle handle) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  const int fd = file->fd.get();
  const off_t position =
      file->position ? static_cast<off_t>(*file->position) : ::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(fd, position) != 0) {
    return status_from_host_error(errno, SeamCall::set_length);
  }
  return {};
}

Status PosixFileSystem::close(Handle handle) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  const int fd = it->second.fd.release();
  open_files_.erase(it);
  if (standard_output_ == handle) {
    standard_output_.reset();
  }
  // The descriptor is gone after close() whatever it answers; EINTR reports nothing lost.
  if (::close(fd) != 0 && errno != EINTR) {
    return status_from_host_error(errno, SeamCall::close);
  }
  return {};
}

}  // namespace squash::platform
