#pragma once
// Reading disk files into the host's page cache on a thread of its own: the host's work of
// setting such a read going (finding pages, queueing the disk's requests) then overlaps
// the run's, and the run need not wait for it.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/posix/posix_mount_table.hpp"

namespace squash::platform {

// What a read into the cache found.
enum class CacheFind : std::uint8_t {
  cached,           // the file's last page was in the cache already: nothing was set going
  read_in,          // its read into the cache was set going
  nothing_to_read,  // no disk file of the directory itself
  one_page,         // a disk file of a page at most: its first read reads it whole
};

// Sets the read of the disk file `name` into the cache going; nothing for a name that is
// no disk file of the directory itself (a link is never followed, a FIFO or a device
// never opened), for a file of a page at most (read at once when its turn comes), nor
// for a file whose last page is in the cache already (read before, and so cached
// whole). Holds one descriptor while it lasts.
CacheFind read_into_cache(const std::string& name);

// How the host's page cache is asked about a file.
enum class CacheQuestion {
  cachestat,  // the host's call that reads the cache's own books (Linux 6.5 on)
  mapping,    // mincore on a mapping of the page, never touched
};

// Whether the page holding the last byte of the open file `fd`, `length` bytes long, is
// in the page cache (true for an empty file), asked the way given; nothing is read in by
// the asking, so that a fast disk cannot make a file never read look cached. Nothing
// where the host cannot answer that way, errno telling why.
std::optional<bool> last_page_cached(int fd, off_t length, CacheQuestion how);

// Whether the current directory is on a file system of a local disk (or of memory), by
// the kind the host names. A file system that another machine or a program serves (NFS,
// CIFS, FUSE) may hold an open for as long as it likes, and the read-ahead's thread in
// such an open would hold the end of the run: there, and on a kind not known, no.
bool directory_is_on_local_disk();

// The files waiting to be read, shared by the caller and the thread that reads them.
struct ReadAheadQueue;

// Starts the thread that serves `queue`, with every signal blocked in it; false when the
// host has no thread to give.
bool start_read_ahead_thread(const std::shared_ptr<ReadAheadQueue>& queue);

class PosixReadAhead {
 public:
  // How a file is read into the cache: read_into_cache, or a test's stand-in.
  using Reader = CacheFind (*)(const std::string& name);

  // The host services the read-ahead uses, each replaceable by a test's stand-in.
  struct Services {
    Reader reader = read_into_cache;
    bool (*start_thread)(const std::shared_ptr<ReadAheadQueue>& queue) = start_read_ahead_thread;
    // Asked once, at the first file asked for: false turns the read-ahead off for good.
    bool (*applies)() = directory_is_on_local_disk;
    // Asked once, where it applies: the names of the directory that are mount points,
    // which are never asked for (a call on one asks the file system mounted there).
    std::set<std::string> (*mount_points)() = mount_points_here;
  };

  PosixReadAhead() = default;
  explicit PosixReadAhead(Reader reader) { services_.reader = reader; }
  explicit PosixReadAhead(const Services& services) : services_(services) {}
  // Drops the files still queued. A read-ahead under way is not waited for: its thread
  // ends after it by itself, so that a disk that hangs cannot hold up the end of a run.
  ~PosixReadAhead();
  PosixReadAhead(const PosixReadAhead&) = delete;
  PosixReadAhead& operator=(const PosixReadAhead&) = delete;

  // Queues the file `name` to be read into the cache, after those queued before it. The
  // thread is started by the first call and takes none of the process's signals, which
  // stay the main thread's. Where no thread can be started, the read is done by the
  // caller instead. Nothing at all where the directory is not on a local disk, for a
  // name that is a mount point, nor once the files are taken to be cached or small.
  void ask(std::string_view name);

  // Whether the files asked for are taken to be in the cache, as two in a row that the
  // thread read were found there: from then on nothing is asked of it.
  bool takes_files_as_cached() const;

  // Whether the file `name` was found in the cache by the thread, or is taken to be
  // there (takes_files_as_cached); false for a file not yet looked at, read in from the
  // medium, or of a page at most.
  bool found_cached(std::string_view name) const;

  // Whether the files asked for are taken to be of a page at most, as eight in a row that
  // the thread looked at were: from then on nothing is asked of it either, since each is
  // read whole by its first read.
  bool takes_files_as_small() const;

  // While the lock given lives, the thread holds no descriptor and takes none: it waits
  // for a read under way to end first.
  std::unique_lock<std::mutex> hold_no_descriptor();

 private:
  Services services_;
  // Whether the read-ahead is on: unknown until the first call.
  std::optional<bool> on_;
  std::set<std::string> mount_points_;     // read at the first call
  std::shared_ptr<ReadAheadQueue> queue_;  // none until the first call, or when off
};

// Runs `take`, a host call that gives a new descriptor or -1 with errno set. When the
// process has no descriptor left, the read-ahead's thread may hold the last one for a
// moment: the call is made again once it holds none, so that a run is never refused a
// file for the read-ahead's sake.
template <class Take>
int take_descriptor(PosixReadAhead& read_ahead, Take take) {
  const int fd = take();
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) {
    return fd;
  }
  std::unique_lock none_held = read_ahead.hold_no_descriptor();
  const int again = take();
  const int error = errno;
  none_held = {};
  errno = error;
  return again;
}

}  // namespace squash::platform
