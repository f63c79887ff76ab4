#include "platform/posix/posix_read_ahead.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/posix/posix_unique_fd.hpp"

namespace squash::platform {

// The thread keeps its queue alive while it runs.
struct ReadAheadQueue {
  explicit ReadAheadQueue(PosixReadAhead::Reader read) : reader(read) {}
  const PosixReadAhead::Reader reader;
  // Held by the thread while it reads a file, and so while it holds a descriptor.
  std::mutex descriptors;
  std::mutex mutex;
  std::condition_variable asked;
  std::deque<std::string> names;
  // The files the thread found in the cache, under `mutex`.
  std::set<std::string, std::less<>> found_cached;
  bool ending = false;
  // Set once WARM_FILES files in a row were found cached: the files asked for after
  // them are taken to be cached too, and are not asked for at all.
  std::atomic<bool> warm = false;
  // Set once SMALL_FILES files in a row were of a page at most: the files asked for
  // after them are taken to be as small, read whole by their first read, and are not
  // asked for at all either.
  std::atomic<bool> small = false;
};

namespace {

// The kinds of file system (as statfs names them) that keep their files on a disk of this
// machine or in its memory, so that an open answers at once. Anything served from
// elsewhere (NFS, CIFS, FUSE, 9P) or not known is left out.
constexpr std::array<std::uint64_t, 19> LOCAL_FILE_SYSTEMS{
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // Btrfs
    0xF2F52010,  // F2FS
    0x3153464A,  // JFS
    0x52654973,  // ReiserFS
    0x2FC12FC1,  // ZFS
    0xCA451A4E,  // bcachefs
    0x4D44,      // FAT (vfat, msdos)
    0x2011BAB0,  // exFAT
    0x5346544E,  // NTFS
    0x7366746E,  // NTFS (ntfs3)
    0x9660,      // ISO 9660
    0x15013346,  // UDF
    0x73717368,  // SquashFS
    0x794C7630,  // overlayfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0xE0F5E1E2,  // EROFS
};

// How many files in a row found in the cache tell that the rest are cached too, as after
// a run over the same books a moment ago.
constexpr int WARM_FILES = 2;
// How many files in a row of a page at most tell that the rest are as small (a set of
// one or two records a book): a look at each would cost more than it could save.
constexpr int SMALL_FILES = 8;

// Reads the queued files in turn until the queue is told to end.
void serve(const std::shared_ptr<ReadAheadQueue>& queue) {
  int cached_in_a_row = 0;
  int small_in_a_row = 0;
  std::unique_lock lock(queue->mutex);
  for (;;) {
    queue->asked.wait(lock, [&] { return queue->ending || !queue->names.empty(); });
    if (queue->ending) {
      return;
    }
    const std::string name = std::move(queue->names.front());
    queue->names.pop_front();
    lock.unlock();
    CacheFind found = CacheFind::nothing_to_read;
    {
      const std::lock_guard reading(queue->descriptors);
      found = queue->reader(name);
    }
    // A file with nothing to read tells nothing of the cache, nor of the books' sizes.
    if (found == CacheFind::cached) {
      ++cached_in_a_row;
      small_in_a_row = 0;
      try {
        const std::lock_guard noting(queue->mutex);
        queue->found_cached.insert(name);
      } catch (const std::bad_alloc&) {
        // Not noted: the file is taken to be read from the medium.
      }
    } else if (found == CacheFind::read_in) {
      cached_in_a_row = 0;
      small_in_a_row = 0;
    } else if (found == CacheFind::one_page) {
      ++small_in_a_row;
    }
    if (cached_in_a_row >= WARM_FILES) {
      queue->warm = true;
    }
    if (small_in_a_row >= SMALL_FILES) {
      queue->small = true;
    }
    lock.lock();
  }
}

}  // namespace

bool start_read_ahead_thread(const std::shared_ptr<ReadAheadQueue>& queue) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A new thread starts with its creator's signal mask.
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread([queue] { serve(queue); }).detach();
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

namespace {

#if defined(__linux__)
// The host's call that tells how much of a range of a file is in the page cache, from
// the cache's own books. The C library of this build may not declare it; its number is
// the one every Linux architecture shares.
#if defined(__NR_cachestat)
constexpr long CACHESTAT_CALL = __NR_cachestat;
#else
constexpr long CACHESTAT_CALL = 451;
#endif

struct CachestatRange {
  std::uint64_t offset;
  std::uint64_t length;
};

struct Cachestat {
  std::uint64_t cached;
  std::uint64_t dirty;
  std::uint64_t under_writeback;
  std::uint64_t evicted;
  std::uint64_t recently_evicted;
};
#endif

// Cleared once the host is found without cachestat (an older kernel, or a sandbox that
// refuses calls it does not know): the mapping is asked from then on.
std::atomic<bool> cachestat_known{true};

}  // namespace

std::optional<bool> last_page_cached(int fd, off_t length, CacheQuestion how) {
  if (length <= 0) {
    return true;
  }
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const off_t page_start = (length - 1) / static_cast<off_t>(page) * static_cast<off_t>(page);
  if (how == CacheQuestion::cachestat) {
#if defined(__linux__)
    CachestatRange range{static_cast<std::uint64_t>(page_start), page};
    Cachestat found{};
    if (::syscall(CACHESTAT_CALL, fd, &range, &found, 0U) == 0) {
      return found.cached > 0;
    }
#endif
    return std::nullopt;
  }
  // A mapping reads nothing in until it is touched, and it is never touched.
  void* map = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, page_start);
  if (map == MAP_FAILED) {
    return std::nullopt;
  }
  unsigned char in_cache = 0;
  const bool told = ::mincore(map, page, &in_cache) == 0;
  ::munmap(map, page);
  if (!told) {
    return std::nullopt;
  }
  return (in_cache & 1U) != 0;
}

namespace {

// Whether the file's last page is in the cache already, so that a file read before, and
// so cached whole, is not walked again: cachestat where the host has it, else the
// mapping; a file the host cannot tell of is taken as not cached.
bool last_byte_cached(int fd, const struct stat& st) {
  if (cachestat_known.load(std::memory_order_relaxed)) {
    if (const auto cached = last_page_cached(fd, st.st_size, CacheQuestion::cachestat)) {
      return *cached;
    }
    if (errno == ENOSYS || errno == EPERM) {
      cachestat_known.store(false, std::memory_order_relaxed);
    }
  }
  return last_page_cached(fd, st.st_size, CacheQuestion::mapping).value_or(false);
}

}  // namespace

CacheFind read_into_cache(const std::string& name) {
  // Only a disk file of the directory itself is opened for it: a device may do something
  // on an open or a close, and a link may lead anywhere, also to a file system that holds
  // its opens.
  struct stat st {};
  if (::fstatat(AT_FDCWD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return CacheFind::nothing_to_read;
  }
  if (st.st_size <= ::sysconf(_SC_PAGESIZE)) {
    return CacheFind::one_page;
  }
  const UniqueFd fd(
      ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return CacheFind::nothing_to_read;
  }
  if (last_byte_cached(fd.get(), st)) {
    return CacheFind::cached;
  }
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
  return CacheFind::read_in;
}

PosixReadAhead::~PosixReadAhead() {
  if (!queue_) {
    return;
  }
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->ending = true;
    queue_->names.clear();
  }
  queue_->asked.notify_one();
}

bool directory_is_on_local_disk() {
  struct statfs fs {};
  if (::statfs(".", &fs) != 0) {
    return false;
  }
  return std::find(LOCAL_FILE_SYSTEMS.begin(), LOCAL_FILE_SYSTEMS.end(),
                   static_cast<std::uint64_t>(fs.f_type)) != LOCAL_FILE_SYSTEMS.end();
}

void PosixReadAhead::ask(std::string_view name) {
  try {
    if (!on_) {
      on_ = false;  // until the mount points are known
      if (services_.applies()) {
        mount_points_ = services_.mount_points();
        on_ = true;
      }
    }
    if (!*on_ || takes_files_as_cached() || takes_files_as_small()) {
      return;
    }
    std::string queued(name);
    if (mount_points_.contains(queued)) {
      return;
    }
    if (!queue_) {
      auto queue = std::make_shared<ReadAheadQueue>(services_.reader);
      if (!services_.start_thread(queue)) {
        services_.reader(queued);
        return;
      }
      queue_ = std::move(queue);
    }
    {
      const std::lock_guard lock(queue_->mutex);
      queue_->names.push_back(std::move(queued));
    }
    queue_->asked.notify_one();
  } catch (const std::bad_alloc&) {
    // No memory to queue the name by: the hint is dropped.
  }
}

bool PosixReadAhead::takes_files_as_cached() const {
  return queue_ && queue_->warm.load(std::memory_order_relaxed);
}

bool PosixReadAhead::found_cached(std::string_view name) const {
  if (!queue_) {
    return false;
  }
  if (takes_files_as_cached()) {
    return true;
  }
  const std::lock_guard lock(queue_->mutex);
  return queue_->found_cached.contains(name);
}

bool PosixReadAhead::takes_files_as_small() const {
  return queue_ && queue_->small.load(std::memory_order_relaxed);
}

std::unique_lock<std::mutex> PosixReadAhead::hold_no_descriptor() {
  if (!queue_) {
    return {};
  }
  return std::unique_lock(queue_->descriptors);
}

}  // namespace squash::platform
