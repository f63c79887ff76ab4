// The calls on an open file of the POSIX home: its lock, its length, reading it at a
// place, appending to it, cutting it, and its close.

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
using posix::host_failed;
using posix::not_open;

namespace {

// st_blocks counts blocks of 512 bytes, whatever the disk's own.
constexpr std::int64_t STAT_BLOCK_BYTES = 512;

// The bytes of the file of status `st` that its blocks hold: no more than its length
// (the last block's room past the end holds nothing).
std::int64_t stored_of(const struct stat& st) {
  const auto length = static_cast<std::int64_t>(st.st_size);
  const auto blocks = static_cast<std::int64_t>(st.st_blocks);
  return blocks > length / STAT_BLOCK_BYTES ? length : blocks * STAT_BLOCK_BYTES;
}

}  // namespace

std::int64_t PosixFileSystem::stored_bytes(Handle handle) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return 0;
  }
  if (!file->stored) {
    struct stat st {};
    if (::fstat(file->fd.get(), &st) != 0) {
      return 0;
    }
    file->stored = stored_of(st);
  }
  return *file->stored;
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

Result<std::int64_t> PosixFileSystem::length(Handle handle) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::int64_t>();
  }
  const int fd = file->fd.get();
  if (file->found && S_ISREG(file->found->st_mode)) {
    // A disk file may have grown or shrunk since its open: asked now.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      return host_failed<std::int64_t>(SeamCall::length);
    }
    file->stored = stored_of(st);
    return Result<std::int64_t>{static_cast<std::int64_t>(st.st_size), {}};
  }
  // A device answers for its own end, or refuses to have one (a terminal).
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    return host_failed<std::int64_t>(SeamCall::length);
  }
  return Result<std::int64_t>{static_cast<std::int64_t>(end), {}};
}

Result<std::size_t> PosixFileSystem::read_at(Handle handle, std::int64_t position,
                                             std::span<char> into) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::size_t>();
  }
  const int fd = file->fd.get();
  std::size_t total = 0;
  while (total < into.size()) {
    const ssize_t got = ::pread(fd, into.data() + total, into.size() - total,
                                static_cast<off_t>(position + static_cast<std::int64_t>(total)));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return host_failed<std::size_t>(SeamCall::read_at);
    }
    if (got == 0) {
      break;
    }
    total += static_cast<std::size_t>(got);
  }
  return Result<std::size_t>{total, {}};
}

Result<std::size_t> PosixFileSystem::append(Handle handle, std::span<const char> bytes) {
  OpenFile* const file = file_of(handle);
  if (file == nullptr) {
    return not_open<std::size_t>();
  }
  const int fd = file->fd.get();
  // A file handed over open (-o -) or a FIFO may take nothing for as long as its reader
  // does not read: a break then ends the process there, by its signal.
  std::optional<WriteEndedByBreak> ended_by_break;
  if (file->waits_on_a_reader) {
    ended_by_break.emplace();
  }
  // The descriptor's own position is where the bytes go: 0 at an open by name, where
  // standard output stands for it (an O_APPEND file appends, one shared with other
  // programs moves for them too).
  std::size_t total = 0;
  while (total < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + total, bytes.size() - total);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (is_disk_full(errno)) {
        break;
      }
      const int error = errno;
      Result<std::size_t> failed_write = host_failed<std::size_t>(SeamCall::append);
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

Status PosixFileSystem::cut(Handle handle) {
  const int fd = fd_of(handle);
  if (fd < 0) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // The appends have reached the descriptor's own position.
  const off_t reached = ::lseek(fd, 0, SEEK_CUR);
  if (reached < 0 || ::ftruncate(fd, reached) != 0) {
    return status_from_host_error(errno, SeamCall::cut);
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
  // The descriptor is gone after close() whatever it answers; EINTR reports nothing lost.
  if (::close(fd) != 0 && errno != EINTR) {
    return status_from_host_error(errno, SeamCall::close);
  }
  return {};
}

}  // namespace squash::platform
