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
#include <utility>

#include "platform/posix/posix_break_signals.hpp"
#include "platform/posix/posix_call_results.hpp"
#include "platform/posix/posix_host_errors.hpp"
#include "platform/posix/posix_trusted_path.hpp"

namespace squash::platform {
namespace {

using posix::failed;
using posix::host_failed;
using posix::not_open;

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

bool is_file_or_character_device(mode_t mode) {
  return S_ISREG(mode) || S_ISCHR(mode);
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

FileId id_of(const struct stat& st) {
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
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

Result<Handle> PosixFileSystem::adopt(UniqueFd fd, const std::optional<struct stat>& found) {
  struct stat st {};
  if (found) {
    st = *found;
  } else if (::fstat(fd.get(), &st) != 0) {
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
  return keep(OpenFile{std::move(fd), st, std::nullopt, 0});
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
  if (walk.link_owner || walk.names > 1) {
    return Status::refusal(ErrorCode::access_denied, untrusted_link_words(walk));
  }
  if (walk.own_descriptor) {
    return Status::refusal(ErrorCode::access_denied,
                           "it leads to an open file of the run's own, which is written only "
                           "as -o's FILE and only when squash was handed it open");
  }
  return failed_open(path, walk.error, call);
}

Result<Handle> PosixFileSystem::open_existing(std::string_view name, Access access) {
  const std::string path(name);
  TrustedOpen opened = open_path(path, access_flags(access) | OPEN_FLAGS);
  if (!opened.fd) {
    return failed<Handle>(failed_walk(path, opened, SeamCall::open_existing));
  }
  return adopt(std::move(opened.fd), opened.found);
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
      return adopt(std::move(appeared.fd), appeared.found);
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
  return adopt(std::move(created.fd), created.found);
}

Result<Handle> PosixFileSystem::open_inherited(int number) {
  const int flags = ::fcntl(number, F_GETFL);
  if (flags < 0) {
    return host_failed<Handle>(SeamCall::open_inherited);
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return failed<Handle>(
        Status::refusal(ErrorCode::access_denied, "it was handed to squash open for reading only"));
  }
  UniqueFd fd(
      take_descriptor(read_ahead_, [number] { return ::fcntl(number, F_DUPFD_CLOEXEC, 0); }));
  if (!fd) {
    return host_failed<Handle>(SeamCall::open_inherited);
  }
  // Written where it stands, by its own position; whoever reads it may not read.
  OpenFile file{std::move(fd), std::nullopt, std::nullopt, 0};
  file.waits_on_a_reader = true;
  return keep(std::move(file));
}

Result<Handle> PosixFileSystem::open_fifo(std::string_view name) {
  const std::string path(name);
  // A look first (O_PATH opens nothing), so that the FIFO is judged before it is waited
  // on, and the open is of the very FIFO judged.
  const TrustedOpen looked = open_path(path, O_PATH | O_CLOEXEC);
  if (!looked.fd) {
    return failed<Handle>(failed_walk(path, looked, SeamCall::open_fifo));
  }
  if (!looked.found || !S_ISFIFO(looked.found->st_mode)) {
    return failed<Handle>(Status::refusal(ErrorCode::access_denied, "it is no FIFO"));
  }
  if (!looked.folder_found || !is_trusted_fifo(*looked.found, *looked.folder_found)) {
    return failed<Handle>(
        Status::refusal(ErrorCode::access_denied,
                        "it is a FIFO of another user, or in a directory where another user "
                        "could put something in its place, and is never written"));
  }
  const std::string looked_at = "/proc/self/fd/" + std::to_string(looked.fd.get());
  UniqueFd fd;
  {
    // The open waits for a reader, as a shell's > does; a break ends the wait and the
    // process by its signal.
    const WriteEndedByBreak ended_by_break;
    fd = UniqueFd(take_descriptor(read_ahead_, [&looked_at] {
      int opened = -1;
      do {
        opened = ::open(looked_at.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (opened < 0 && errno == EINTR);
      return opened;
    }));
  }
  if (!fd) {
    return host_failed<Handle>(SeamCall::open_fifo);
  }
  OpenFile file{std::move(fd), looked.found, std::nullopt, 0};
  file.waits_on_a_reader = true;
  return keep(std::move(file));
}

Status PosixFileSystem::list_names(NameVisitor& visitor) {
  UniqueFd fd(
      take_descriptor(read_ahead_, [] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  DIR* const directory = fd ? ::fdopendir(fd.get()) : nullptr;
  if (directory == nullptr) {
    return status_from_host_error(errno, SeamCall::list_names);
  }
  static_cast<void>(fd.release());  // the directory stream owns it now
  // An entry the listing tells is a file is on the directory's own device, under its
  // number there (a mount point is not told apart: the entry is the file under it).
  struct stat here {};
  const bool device_known = ::fstat(::dirfd(directory), &here) == 0;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    std::optional<FileId> id;
    if (device_known && (entry->d_type == DT_REG || entry->d_type == DT_CHR)) {
      id =
          FileId{static_cast<std::uint64_t>(here.st_dev), static_cast<std::uint64_t>(entry->d_ino)};
    }
    visitor.visit(name, id);
  }
  ::closedir(directory);
  return error == 0 ? Status{} : status_from_host_error(error, SeamCall::list_names);
}

void PosixFileSystem::reserve(Handle handle, std::int64_t bytes) {
#if defined(FALLOC_FL_KEEP_SIZE)
  OpenFile* const file = file_of(handle);
  // Only the room past what was set aside before is asked for: the host need not walk
  // the file's blocks from its start again at every ask.
  if (file != nullptr && bytes > file->reserved) {
    static_cast<void>(::fallocate(file->fd.get(), FALLOC_FL_KEEP_SIZE,
                                  static_cast<off_t>(file->reserved),
                                  static_cast<off_t>(bytes - file->reserved)));
    file->reserved = bytes;
  }
#else
  static_cast<void>(handle);
  static_cast<void>(bytes);
#endif
}

void PosixFileSystem::read_ahead(std::string_view name) {
  read_ahead_.ask(name);
}

bool PosixFileSystem::known_cached(std::string_view name) {
  return read_ahead_.found_cached(name);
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
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return host_failed<FileId>(SeamCall::file_id_of);
  }
  if (!S_ISLNK(st.st_mode)) {
    return Result<FileId>{id_of(st), {}};
  }
  // A link is looked through only as an open follows it: never another user's.
  const TrustedOpen reached = open_path(path, O_PATH | O_CLOEXEC);
  if (!reached.fd) {
    return failed<FileId>(failed_walk(path, reached, SeamCall::file_id_of));
  }
  if (::fstat(reached.fd.get(), &st) != 0) {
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

}  // namespace squash::platform
