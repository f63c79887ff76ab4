#include "platform/posix/posix_read_ahead.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/posix_unique_fd.hpp"
#include "testkit/file_events.hpp"
#include "testkit/page_cache.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/waiting.hpp"

namespace squash::platform {
namespace {

using namespace testkit;

constexpr std::size_t FILE_BYTES = 1 << 20;

// Writes FILE_BYTES to `name` and puts them out of the page cache; false where the file
// system keeps its files in memory and nothing can be put out.
bool write_uncached_file(const std::string& name) {
  write_file(name, std::string(FILE_BYTES, 'r'));
  return evict_from_cache(name) == 0;
}

TEST(PosixReadAheadTest, EachFileAskedForComesIntoTheCache) {
  ScopedTempDir dir;
  const std::vector<std::string> names{"GENES", "EXODU", "LEVIT"};
  for (const std::string& name : names) {
    if (!write_uncached_file(name)) {
      GTEST_SKIP() << "this file system keeps its files in memory";
    }
  }
  PosixReadAhead ahead;
  ahead.ask("MISSING");  // no file: nothing to read, and the later ones are still read
  for (const std::string& name : names) {
    ahead.ask(name);
  }
  // Every page of each, not only the first that the look at the cache may touch.
  const auto pages = FILE_BYTES / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::string& name : names) {
    EXPECT_TRUE(wait_until([&] { return cached_pages(name) == pages; }))
        << name << ": " << cached_pages(name) << " of " << pages << " pages";
  }
}

TEST(PosixReadAheadTest, OnlyADiskFileOfTheDirectoryItselfIsOpened) {
  ScopedTempDir dir;
  // More than a page each: a file of a page at most is left for its turn.
  const std::string pages(2 * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 't');
  write_file("BOOK", pages);
  write_file("TARGET", pages);
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  ASSERT_EQ(::symlink("TARGET", "LINK"), 0);
  ASSERT_EQ(::mkdir("FOLDER", 0700), 0);
  struct Case {
    const char* name;
    bool opened;  // whether the name itself is opened for the read
  };
  // A FIFO's open would let a writer waiting in its own through; a link may lead to a
  // file system that holds its opens.
  const Case cases[] = {{"BOOK", true}, {"FIFO", false}, {"LINK", false}, {"FOLDER", false}};
  for (const Case& c : cases) {
    const FileEvents opens(".", IN_OPEN);
    ASSERT_TRUE(opens.watching());
    static_cast<void>(read_into_cache(c.name));
    const std::set<std::string> opened = opens.names();
    EXPECT_EQ(opened.count(c.name), c.opened ? 1U : 0U) << c.name;
    EXPECT_EQ(opened.count("TARGET"), 0U) << c.name << ": a link was followed";
  }
}

// A file read a moment ago is in the cache whole: it is found there, and not set going
// again; one put out of the cache is set going.
TEST(PosixReadAheadTest, AFileFoundInTheCacheIsToldAndAnotherIsReadIn) {
  ScopedTempDir dir;
  write_file("CACHED", std::string(FILE_BYTES, 'c'));
  static_cast<void>(read_file("CACHED"));
  EXPECT_EQ(read_into_cache("CACHED"), CacheFind::cached);
  if (!write_uncached_file("EVICTED")) {
    GTEST_SKIP() << "this file system keeps its files in memory";
  }
  EXPECT_EQ(read_into_cache("EVICTED"), CacheFind::read_in);
  EXPECT_TRUE(wait_until([] { return cached_pages("EVICTED") > 0; }));
}

// Each way of asking the cache tells a file read a moment ago from one put out, and the
// asking reads nothing in: the file put out is still out after it.
TEST(PosixReadAheadTest, TheCacheIsAskedWithoutReadingAnythingIn) {
  ScopedTempDir dir;
  write_file("CACHED", std::string(FILE_BYTES, 'c'));
  static_cast<void>(read_file("CACHED"));
  if (!write_uncached_file("EVICTED")) {
    GTEST_SKIP() << "this file system keeps its files in memory";
  }
  struct Case {
    CacheQuestion how;
    const char* name;
  };
  const Case cases[] = {{CacheQuestion::cachestat, "cachestat"},
                        {CacheQuestion::mapping, "mapping"}};
  for (const Case& c : cases) {
    const UniqueFd cached(::open("CACHED", O_RDONLY | O_CLOEXEC));
    const UniqueFd evicted(::open("EVICTED", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(cached && evicted);
    const auto found = last_page_cached(cached.get(), FILE_BYTES, c.how);
    if (!found && errno == ENOSYS) {
      continue;  // a kernel older than the call
    }
    EXPECT_EQ(found, std::optional<bool>(true)) << c.name;
    EXPECT_EQ(last_page_cached(evicted.get(), FILE_BYTES, c.how), std::optional<bool>(false))
        << c.name;
    EXPECT_EQ(cached_pages("EVICTED"), 0U) << c.name << ": the asking read the file in";
  }
}

// A file of a page at most has nothing to read ahead, whatever the cache holds: it is
// neither opened nor told as cached.
TEST(PosixReadAheadTest, AFileOfAPageAtMostIsLeftForItsTurn) {
  ScopedTempDir dir;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  write_file("ONE-PAGE", std::string(page, 'p'));
  write_file("EMPTY", "");
  for (const char* name : {"ONE-PAGE", "EMPTY"}) {
    static_cast<void>(read_file(name));  // cached, were it asked
    const FileEvents opens(".", IN_OPEN);
    ASSERT_TRUE(opens.watching());
    EXPECT_EQ(read_into_cache(name), CacheFind::one_page) << name;
    EXPECT_EQ(opens.names().count(name), 0U) << name << " was opened";
  }
}

// Two files in a row found cached tell that the rest are cached too (a run over the same
// books a moment ago): the later asks are dropped at once, with no hand-over to the
// thread. A file not found cached in between starts the count again; one with nothing
// to read tells nothing either way.
std::atomic<int> reads_seen{0};
CacheFind cached_when_named_so(const std::string& name) {
  ++reads_seen;
  if (name == "SMALL") {
    return CacheFind::nothing_to_read;
  }
  return name.starts_with("CACHED") ? CacheFind::cached : CacheFind::read_in;
}

TEST(PosixReadAheadTest, AfterTwoFilesInARowFoundCachedTheRestAreNotAskedFor) {
  reads_seen = 0;
  PosixReadAhead::Services services;
  services.reader = cached_when_named_so;
  services.applies = [] { return true; };
  PosixReadAhead ahead(services);
  const auto ask_and_wait = [&](const char* name, int reads) {
    ahead.ask(name);
    ASSERT_TRUE(wait_until([&] { return reads_seen.load() == reads; })) << name;
  };
  EXPECT_FALSE(ahead.found_cached("CACHED-1")) << "not looked at yet";
  ask_and_wait("CACHED-1", 1);
  // Each file found in the cache is known by its name; one read in or with nothing to read
  // is not.
  EXPECT_TRUE(wait_until([&] { return ahead.found_cached("CACHED-1"); }));
  ask_and_wait("UNCACHED", 2);
  ask_and_wait("CACHED-2", 3);
  EXPECT_TRUE(wait_until([&] { return ahead.found_cached("CACHED-2"); }));
  EXPECT_FALSE(ahead.found_cached("UNCACHED"));
  EXPECT_FALSE(ahead.takes_files_as_cached()) << "one cached file after an uncached one";
  ask_and_wait("SMALL", 4);
  EXPECT_FALSE(ahead.takes_files_as_cached()) << "a file with nothing to read counted";
  EXPECT_FALSE(ahead.found_cached("SMALL"));
  EXPECT_FALSE(ahead.found_cached("LATER"));
  ask_and_wait("CACHED-3", 5);
  ASSERT_TRUE(wait_until([&] { return ahead.takes_files_as_cached(); }));
  EXPECT_TRUE(ahead.found_cached("LATER")) << "the rest are taken as cached";
  ahead.ask("LATER");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(reads_seen.load(), 5) << "a file asked for after them was read";
}

// Eight files in a row of a page at most tell that the rest are as small (a set of one or
// two records a book): the later asks are dropped at once. A larger file in between
// starts the count again; a name with no file tells nothing.
CacheFind small_when_named_so(const std::string& name) {
  ++reads_seen;
  if (name == "MISSING") {
    return CacheFind::nothing_to_read;
  }
  return name.starts_with("SMALL") ? CacheFind::one_page : CacheFind::read_in;
}

TEST(PosixReadAheadTest, AfterEightFilesInARowOfAPageAtMostTheRestAreNotAskedFor) {
  reads_seen = 0;
  PosixReadAhead::Services services;
  services.reader = small_when_named_so;
  services.applies = [] { return true; };
  PosixReadAhead ahead(services);
  int reads = 0;
  const auto ask_and_wait = [&](const std::string& name) {
    ahead.ask(name);
    ++reads;
    ASSERT_TRUE(wait_until([&] { return reads_seen.load() == reads; })) << name;
  };
  for (int i = 0; i < 7; ++i) {
    ask_and_wait("SMALL-" + std::to_string(i));
  }
  ask_and_wait("LARGE");
  ask_and_wait("MISSING");
  for (int i = 0; i < 7; ++i) {
    ask_and_wait("SMALL-AGAIN-" + std::to_string(i));
  }
  EXPECT_FALSE(ahead.takes_files_as_small()) << "seven after a larger file";
  ask_and_wait("SMALL-LAST");
  ASSERT_TRUE(wait_until([&] { return ahead.takes_files_as_small(); }));
  EXPECT_FALSE(ahead.takes_files_as_cached()) << "small is not cached";
  EXPECT_FALSE(ahead.found_cached("SMALL-LAST")) << "its first read may wait on the medium";
  ahead.ask("LATER");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(reads_seen.load(), reads) << "a file asked for after them was read";
}

// What the test's stand-ins were asked.
std::vector<std::string> read_by_stand_in;
int threads_asked = 0;
CacheFind note_read(const std::string& name) {
  read_by_stand_in.push_back(name);
  return CacheFind::read_in;
}
bool no_thread(const std::shared_ptr<ReadAheadQueue>& /*queue*/) {
  ++threads_asked;
  return false;
}

TEST(PosixReadAheadTest, WithoutAThreadTheCallerReadsAndOffALocalDiskNothingIsRead) {
  struct Case {
    bool local_disk;
    std::vector<std::string> read;  // by the caller, at once
    int threads;                    // starts asked for
  };
  const Case cases[] = {
      {true, {"GENES", "EXODU"}, 2},  // a start is tried again at each ask
      {false, {}, 0},
  };
  for (const Case& c : cases) {
    read_by_stand_in.clear();
    threads_asked = 0;
    PosixReadAhead::Services services;
    services.reader = note_read;
    services.start_thread = no_thread;
    services.applies = c.local_disk ? +[] { return true; } : +[] { return false; };
    PosixReadAhead ahead(services);
    ahead.ask("GENES");
    ahead.ask("EXODU");
    EXPECT_EQ(read_by_stand_in, c.read) << "on a local disk: " << c.local_disk;
    EXPECT_EQ(threads_asked, c.threads) << "on a local disk: " << c.local_disk;
  }
}

// A name that another file system is mounted on is never asked for: a call on it would
// ask that file system, which may hold it.
TEST(PosixReadAheadTest, ANameThatIsAMountPointIsNeverAskedFor) {
  read_by_stand_in.clear();
  PosixReadAhead::Services services;
  services.reader = note_read;
  services.start_thread = no_thread;  // read by the caller at once
  services.applies = [] { return true; };
  services.mount_points = [] { return std::set<std::string>{"REVEL"}; };
  PosixReadAhead ahead(services);
  for (const char* name : {"GENES", "REVEL", "EXODU"}) {
    ahead.ask(name);
  }
  EXPECT_EQ(read_by_stand_in, (std::vector<std::string>{"GENES", "EXODU"}));
}

TEST(PosixReadAheadTest, ADirectoryIsOnALocalDiskByItsFileSystemsKind) {
  struct Case {
    const char* directory;
    bool local;
  };
  // /dev/shm is memory (tmpfs); /proc is the kernel's, no disk, and not a kind listed.
  const Case cases[] = {{"/dev/shm", true}, {"/proc", false}};
  const auto previous = std::filesystem::current_path();
  for (const Case& c : cases) {
    if (::chdir(c.directory) != 0) {
      continue;
    }
    EXPECT_EQ(directory_is_on_local_disk(), c.local) << c.directory;
  }
  std::filesystem::current_path(previous);
}

std::atomic<pid_t> handled_on{0};

extern "C" void note_thread(int /*signal*/) {
  handled_on = ::gettid();
}

TEST(PosixReadAheadTest, ItsThreadTakesNoSignalOfTheProcess) {
  ScopedTempDir dir;
  if (!write_uncached_file("GENES")) {
    GTEST_SKIP() << "this file system keeps its files in memory";
  }
  PosixReadAhead ahead;
  ahead.ask("MISSING");  // starts the thread before any signal is blocked here
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = note_thread;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, &before);
  sigset_t usr1;
  sigset_t mask_before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &usr1, &mask_before);

  // Blocked here, the signal goes to any thread that takes it: the read-ahead's would
  // run the handler at once, before it reads the file asked for next.
  ::kill(::getpid(), SIGUSR1);
  ahead.ask("GENES");
  ASSERT_TRUE(wait_until([] { return cached_pages("GENES") > 0; }));
  EXPECT_EQ(handled_on.load(), 0) << "the read-ahead's thread ran the handler";

  ::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);  // delivered here, now
  EXPECT_EQ(handled_on.load(), ::gettid());
  ::sigaction(SIGUSR1, &before, nullptr);
}

// A reader that holds the file's descriptor for a while, as a slow disk makes the host's.
std::atomic<bool> holding{false};
CacheFind hold_a_while(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  holding = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::close(fd);
  return CacheFind::read_in;
}

TEST(PosixReadAheadTest, AnOpenThatFindsTheLastDescriptorHeldByTheThreadGetsItAfterIt) {
  if (SQUASH_SANITIZED) {
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
  }
  ScopedTempDir dir;
  write_file("GENES", "text");
  // Only the lowest free descriptor may be taken from here on.
  const int lowest = ::dup(STDIN_FILENO);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit one_left = before;
  one_left.rlim_cur = static_cast<rlim_t>(lowest) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one_left), 0);

  PosixReadAhead ahead(hold_a_while);
  ahead.ask("GENES");
  ASSERT_TRUE(wait_until([] { return holding.load(); }, std::chrono::milliseconds(1)));
  const int fd = take_descriptor(ahead, [] { return ::open("GENES", O_RDONLY); });
  const int error = errno;
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(fd, lowest) << std::strerror(error);
  const int none = take_descriptor(ahead, [] {
    errno = EMFILE;
    return -1;
  });
  EXPECT_EQ(none, -1);
  EXPECT_EQ(errno, EMFILE) << "a refusal that stands is told as it was";
  ::close(fd);
}

}  // namespace
}  // namespace squash::platform
