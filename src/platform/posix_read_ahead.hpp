#pragma once
// Reading disk files into the host's page cache on a thread of its own: the host's work of
// setting such a read going (finding pages, queueing the disk's requests) then overlaps
// the run's, and the run need not wait for it.

#include <memory>
#include <string>
#include <string_view>

namespace squash::platform {

// The files waiting to be read, shared by the caller and the thread that reads them.
struct ReadAheadQueue;

class PosixReadAhead {
 public:
  PosixReadAhead() = default;
  // Drops the files still queued. A read-ahead under way is not waited for: its thread
  // ends after it by itself, so that a disk that hangs cannot hold up the end of a run.
  ~PosixReadAhead();
  PosixReadAhead(const PosixReadAhead&) = delete;
  PosixReadAhead& operator=(const PosixReadAhead&) = delete;

  // Queues the file `name` to be read into the cache, after those queued before it. The
  // thread is started by the first call and takes none of the process's signals, which
  // stay the main thread's. Where no thread can be started, the read is set going by the
  // caller instead.
  void ask(std::string_view name);

 private:
  std::shared_ptr<ReadAheadQueue> queue_;  // none until the first call
};

// Sets the read of the disk file `name` into the cache going; nothing for a name that
// reaches no disk file, and nothing is told.
void read_into_cache(const std::string& name);

}  // namespace squash::platform
