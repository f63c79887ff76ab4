#include "platform/posix_read_ahead.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/posix_unique_fd.hpp"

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
  bool ending = false;
};

namespace {

// Reads the queued files in turn until the queue is told to end.
void serve(const std::shared_ptr<ReadAheadQueue>& queue) {
  std::unique_lock lock(queue->mutex);
  for (;;) {
    queue->asked.wait(lock, [&] { return queue->ending || !queue->names.empty(); });
    if (queue->ending) {
      return;
    }
    const std::string name = std::move(queue->names.front());
    queue->names.pop_front();
    lock.unlock();
    {
      const std::lock_guard reading(queue->descriptors);
      queue->reader(name);
    }
    lock.lock();
  }
}

// Starts the thread that serves `queue`, with every signal blocked in it; false when the
// host has no thread to give.
bool start_thread(const std::shared_ptr<ReadAheadQueue>& queue) {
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

}  // namespace

void read_into_cache(const std::string& name) {
  // Only a disk file is opened for it: a device may do something on an open or a close.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return;
  }
  const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
  }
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

void PosixReadAhead::ask(std::string_view name) {
  try {
    std::string queued(name);
    if (!queue_) {
      auto queue = std::make_shared<ReadAheadQueue>(reader_);
      if (!start_thread(queue)) {
        reader_(queued);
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

std::unique_lock<std::mutex> PosixReadAhead::hold_no_descriptor() {
  if (!queue_) {
    return {};
  }
  return std::unique_lock(queue_->descriptors);
}

}  // namespace squash::platform
