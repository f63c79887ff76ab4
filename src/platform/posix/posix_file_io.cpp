// The calls on an open file of the POSIX home: its lock, its position, reading and
// writing it, its length and its close.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/posix/posix_break_signals.hpp"
#include "platform/posix/posix_call_results.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_host_errors.hpp"

namespace squash::platform {
namespace {

using posix::failed;
using posix::host_failed;
using posix::not_open;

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

}  // namespace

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
