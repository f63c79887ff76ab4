// Real failures of the host, no fakes: the built program is run in a child with a limit
// lowered, on a small disk, as a user without rights, or with odd files in place of its
// own, and must stop with the right run error at the right step, keeping what it wrote.

#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"
#include "testkit/child_process.hpp"
#include "testkit/disk_room.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

namespace fs = std::filesystem;

void set_limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  if (::setrlimit(resource, &limit) != 0) {
    ::_exit(COULD_NOT_DROP);
  }
}

class HostFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(dir.path(), fs::perms::all);  // the unprivileged user works in it too
    fixture::write_small_corpus(dir.path());
  }
  // Runs the program in a copy that the unprivileged user can reach wherever the build is.
  ChildResult run(const std::function<void()>& in_child = {}) {
    static const ProgramCopy program(SQUASH_BINARY);
    return run_child({program.path().string()}, dir.path(), in_child);
  }
  std::string squash() const { return read_file(dir.path() / "SQUASH").value_or("<missing>"); }

  testkit::ScopedTempDir dir;
};

struct RefusalCase {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  std::function<void()> in_child;
  RunErrorNumber number;
  Step step;
  std::string failing_book;  // the book whose open failed; empty when SQUASH's did
  std::string explanation;   // the line that says which file and why
};

const std::string OLD_SQUASH = "an older SQUASH\r\n";

// Why SQUASH stops at a full disk or a file-size limit: the write was taken in part.
const std::string DISK_TOOK_PART =
    "squash: SQUASH: the disk took only part of what was written: it is full, or a file size "
    "limit was reached";

TEST_F(HostFaultTest, RefusedOpensStopTheRunAtTheirStep) {
  const RefusalCase cases[] = {
      {"a read-only SQUASH",
       [](const fs::path& d) {
         write_file(d / "SQUASH", OLD_SQUASH);
         fs::permissions(d / "SQUASH",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       as_unprivileged_user, ACCESS_DENIED, STEP_OPEN_SQUASH, "",
       "squash: SQUASH: Permission denied (write elsewhere with -o FILE)"},
      {"a book nobody may open",
       [](const fs::path& d) { fs::permissions(d / "LEVIT", fs::perms::none); },
       as_unprivileged_user, ACCESS_DENIED, STEP_OPEN_BOOK, "LEVIT",
       "squash: LEVIT: Permission denied"},
      {"a directory in place of a book",
       [](const fs::path& d) {
         fs::remove(d / "LEVIT");
         fs::create_directory(d / "LEVIT");
       },
       {},
       ACCESS_DENIED,
       STEP_OPEN_BOOK,
       "LEVIT",
       "squash: LEVIT: it is no file to read or write (a directory, a FIFO or a socket)"},
      {"a FIFO in place of a book, which must not block the run",
       [](const fs::path& d) {
         fs::remove(d / "LEVIT");
         ASSERT_EQ(::mkfifo((d / "LEVIT").c_str(), 0666), 0);
       },
       {},
       ACCESS_DENIED,
       STEP_OPEN_BOOK,
       "LEVIT",
       "squash: LEVIT: it is no file to read or write (a directory, a FIFO or a socket)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir.path() / "SQUASH");
    fixture::write_small_corpus(dir.path());
    if (c.prepare) {
      c.prepare(dir.path());
    }
    const ChildResult result = run(c.in_child);
    if (result.exit_status == COULD_NOT_DROP) {
      GTEST_SKIP() << "the child could not take on an unprivileged user or lower a limit";
    }
    EXPECT_EQ(result.exit_status, c.number);
    EXPECT_EQ(result.out, "");
    if (c.failing_book.empty()) {
      EXPECT_EQ(result.err, failure_lines(c.number, c.step, c.explanation));
      EXPECT_EQ(squash(), OLD_SQUASH) << "a SQUASH that cannot be opened is left as it was";
    } else {
      EXPECT_EQ(result.err, fixture::progress_lines(fixture::book_index(c.failing_book)) +
                                failure_lines(c.number, c.step, c.explanation));
      EXPECT_EQ(squash(), fixture::small_corpus_squash_before(c.failing_book));
    }
  }
}

TEST_F(HostFaultTest, NoDescriptorLeftForTheFirstBookIsTooManyOpenFiles) {
  if (SQUASH_SANITIZED) {
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own during the run";
  }
  // Room for the three standard streams and SQUASH only.
  const ChildResult result = run([] { set_limit(RLIMIT_NOFILE, STDERR_FILENO + 2); });
  ASSERT_NE(result.exit_status, COULD_NOT_DROP);
  EXPECT_EQ(result.exit_status, TOO_MANY_OPEN_FILES);
  EXPECT_EQ(result.err, failure_lines(TOO_MANY_OPEN_FILES, STEP_OPEN_BOOK,
                                      "squash: GENES: Too many open files"));
  EXPECT_EQ(squash(), "");
  EXPECT_TRUE(fs::exists(dir.path() / "GENES"));
}

TEST_F(HostFaultTest, RoomForSquashAndOneBookIsEnoughForAWholeRun) {
  if (SQUASH_SANITIZED) {
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own during the run";
  }
  // The books read ahead into the cache take no descriptor that the run needs.
  const ChildResult result = run([] { set_limit(RLIMIT_NOFILE, STDERR_FILENO + 3); });
  ASSERT_NE(result.exit_status, COULD_NOT_DROP);
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
  EXPECT_EQ(squash(), fixture::small_corpus_squash());
}

TEST_F(HostFaultTest, AFileSizeLimitAtEveryByteKeepsWhatFittedAndNamesTheWrite) {
  const CleanRun clean = clean_run_of(fixture::small_corpus());
  ASSERT_EQ(clean.squash, fixture::small_corpus_squash());
  for (std::size_t limit = 0; limit <= clean.squash.size(); ++limit) {
    SCOPED_TRACE("SQUASH limited to " + std::to_string(limit) + " bytes");
    fs::remove(dir.path() / "SQUASH");
    const ChildResult result = run([limit] { set_limit(RLIMIT_FSIZE, limit); });
    ASSERT_NE(result.exit_status, COULD_NOT_DROP);
    EXPECT_EQ(result.signal, 0) << "a file-size limit never kills the run";
    EXPECT_EQ(squash(), clean.squash.substr(0, limit));
    if (limit == clean.squash.size()) {
      EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
    } else {
      EXPECT_EQ(result.exit_status, DISK_FULL);
      const std::string expected_end =
          failure_lines(DISK_FULL, clean.location_of_byte(limit), DISK_TOOK_PART);
      EXPECT_TRUE(result.err.ends_with(expected_end)) << result.err;
    }
  }
}

// A small tmpfs mounted on a directory for as long as the object lives.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, std::size_t bytes) : at_(at) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refusal_ = std::strerror(errno);
    }
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (refusal_.empty()) {
      ::umount2(at_.c_str(), MNT_DETACH);
    }
  }
  // Empty when mounted, else why it could not be.
  const std::string& refusal() const { return refusal_; }
  std::size_t free_bytes() const {
    struct statvfs info {};
    ::statvfs(at_.c_str(), &info);
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  fs::path at_;
  std::string refusal_;
};

// Under every memory limit from 2 MB to 16 MB, in steps of 0.5 MB, the run does one of
// three things: it completes; it stops with a run error, leaving SQUASH as it was or a
// prefix of the whole; or the loader refuses to start it, with nothing touched. Never a
// crash, and never an emptied SQUASH for want of memory.
// The steps at which the run may run out of memory, as the manual lists them: taking the
// run's memory before anything is opened, keeping SQUASH or a book open, showing a
// progress line.
constexpr Step OUT_OF_MEMORY_STEPS[] = {STEP_RUN_MEMORY, STEP_OPEN_SQUASH, STEP_OPEN_BOOK,
                                        STEP_PROGRESS_TEXT};

TEST_F(HostFaultTest, UnderAnyMemoryLimitTheRunCompletesStopsWithARunErrorOrNeverStarts) {
  if (SQUASH_SANITIZED) {
    GTEST_SKIP() << "the sanitizers need far more address space than any of these limits";
  }
  constexpr rlim_t KILOBYTE = 1024;
  constexpr rlim_t STEP = 20 * KILOBYTE;
  constexpr int LOADER_REFUSED = 127;  // the status of a program that could not be loaded
  const std::string full = fixture::small_corpus_squash();
  for (rlim_t limit = 2048 * KILOBYTE; limit <= 16384 * KILOBYTE; limit += STEP) {
    SCOPED_TRACE("a limit of " + std::to_string(limit / KILOBYTE) + " KB");
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    fixture::write_small_corpus(dir.path());
    write_file(dir.path() / "SQUASH", OLD_SQUASH);
    const std::map<std::string, std::string> before = snapshot_of(dir.path());
    const ChildResult result = run([limit] { set_limit(RLIMIT_AS, limit); });
    ASSERT_EQ(result.signal, 0) << "no crash: " << result.err;
    const std::map<std::string, std::string> after = snapshot_of(dir.path());
    if (result.exit_status == LOADER_REFUSED) {
      EXPECT_TRUE(result.err.find("error while loading shared libraries") != std::string::npos ||
                  result.err.find("cannot allocate TLS data") != std::string::npos)
          << "the loader's refusal: " << result.err;
      EXPECT_EQ(after, before) << "nothing touched";
      continue;
    }
    const std::string squash = after.contains("SQUASH") ? after.at("SQUASH") : "<missing>";
    if (result.exit_status == EXIT_COMPLETE) {
      EXPECT_EQ(squash, full);
      continue;
    }
    // Anything else is the run out of memory, at one of its steps.
    ASSERT_EQ(result.exit_status, OUT_OF_MEMORY) << result.err;
    const auto step = std::ranges::find_if(OUT_OF_MEMORY_STEPS, [&](Step at) {
      return result.err.ends_with("\n" + failure_message_text(OUT_OF_MEMORY, at) + "\n");
    });
    ASSERT_NE(step, std::end(OUT_OF_MEMORY_STEPS)) << "an out-of-memory step: " << result.err;
    if (*step == STEP_RUN_MEMORY) {
      EXPECT_EQ(after, before) << "at 186 nothing is touched";
      continue;
    }
    // Once SQUASH is open it holds what was converted before the failure, whole lines.
    EXPECT_TRUE(squash == OLD_SQUASH ? *step == STEP_OPEN_SQUASH : full.starts_with(squash))
        << squash;
    for (const auto& [name, bytes] : after) {
      if (name != "SQUASH") {
        EXPECT_EQ(bytes, before.contains(name) ? before.at(name) : "") << name;
      }
    }
  }
}

TEST(SmallDiskTest, AFullDiskKeepsWhatFittedAndNamesTheWrite) {
  constexpr std::size_t DISK_BYTES = std::size_t{2} * 1024 * 1024;
  constexpr std::int64_t RECORDS_PER_BOOK = 300;  // SQUASH outgrows what the books leave
  const testkit::ScopedTempDir dir;
  const SmallDisk disk(dir.path(), DISK_BYTES);
  if (!disk.refusal().empty()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.refusal();
  }
  std::map<std::string, std::string> corpus;
  const samples::SampleOptions options{.records = RECORDS_PER_BOOK};
  int book = 0;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    const std::string key(row.file_key);
    corpus[key] = samples::sample_book(++book, options);
    write_file(dir.path() / key, corpus[key]);
  }
  const CleanRun clean = clean_run_of(corpus);
  const std::size_t room = disk.free_bytes();
  ASSERT_LT(room, clean.squash.size()) << "the disk must fill before the run ends";

  const ChildResult result = run_child({SQUASH_BINARY}, dir.path());
  EXPECT_EQ(result.exit_status, DISK_FULL);
  const std::string squash = read_file(dir.path() / "SQUASH").value_or("<missing>");
  EXPECT_EQ(squash.size(), room) << "SQUASH holds every byte that fitted";
  EXPECT_EQ(squash, clean.squash.substr(0, squash.size()));
  EXPECT_TRUE(result.err.ends_with(
      failure_lines(DISK_FULL, clean.location_of_byte(squash.size()), DISK_TOOK_PART)))
      << result.err;
}

// Books whose length is mostly holes cost their disk nothing: the room a run sets aside
// for SQUASH grows book by book with what the books opened hold, never with their
// lengths, so that a run cannot fill a disk with room for text no book has; and a run
// killed midway (no end it could act on) leaves no more room past SQUASH's end than the
// books it opened hold.
TEST(SmallDiskTest, RoomIsReservedForWhatTheBooksHoldNotForTheirLengths) {
  constexpr std::size_t DISK_BYTES = std::size_t{16} * 1024 * 1024;
  constexpr std::uintmax_t SPARSE_LENGTH = 2'600'000;  // 32,500 records, all holes
  const testkit::ScopedTempDir dir;
  const SmallDisk disk(dir.path(), DISK_BYTES);
  if (!disk.refusal().empty()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.refusal();
  }
  fixture::write_small_corpus(dir.path());
  std::int64_t held = 0;  // what the books hold on disk
  for (const char* sparse : {"REVEL", "JUDE", "3JOHN", "2JOHN", "1JOHN"}) {
    write_file(dir.path() / sparse, "");
    fs::resize_file(dir.path() / sparse, SPARSE_LENGTH);
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    held += allocated_bytes(entry.path());
  }
  const auto books_length = static_cast<std::int64_t>(SPARSE_LENGTH) * 5;
  ASSERT_GT(books_length, 8 * held) << "the books' lengths far past what they hold";
  const std::int64_t free_before = static_cast<std::int64_t>(disk.free_bytes());

  // Held at EXODU's progress line, with GENES converted; then killed.
  const Child child =
      start_child({SQUASH_BINARY}, dir.path(), {}, fixture::progress_lines(1).size());
  ASSERT_TRUE(wait_until_error_pipe_full(child));
  const std::int64_t taken = free_before - static_cast<std::int64_t>(disk.free_bytes());
  ::kill(child.pid, SIGKILL);
  const ChildResult result = finish_child(child);
  EXPECT_EQ(result.signal, SIGKILL);
  // What GENES can become (its lines widened by their line ends), in whole pages.
  constexpr std::int64_t PAGE = 4096;
  const std::int64_t genes = allocated_bytes(dir.path() / "GENES");
  EXPECT_LE(taken, 4 * genes + 2 * PAGE) << "room taken while the run was held";
  const fs::path squash = dir.path() / "SQUASH";
  const auto length = static_cast<std::int64_t>(fs::file_size(squash));
  EXPECT_LE(allocated_bytes(squash) - length, 4 * genes + PAGE)
      << "room left past SQUASH's end by the kill";
}

// Two books as long as a file can be: their lengths are never added up, and the first
// stops the run with its record count, as any book too large does.
TEST(SmallDiskTest, BooksAsLongAsAFileCanBeStopTheRunAtTheFirst) {
  const testkit::ScopedTempDir dir;
  const SmallDisk disk(dir.path(), std::size_t{1024} * 1024);
  if (!disk.refusal().empty()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << disk.refusal();
  }
  fixture::write_small_corpus(dir.path());
  constexpr auto LONGEST = static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max());
  for (const char* huge : {"EXODU", "LEVIT"}) {
    std::error_code refused;
    fs::resize_file(dir.path() / huge, LONGEST, refused);
    if (refused) {
      GTEST_SKIP() << "this file system takes no file that long: " << refused.message();
    }
  }
  const ChildResult result = run_child({SQUASH_BINARY}, dir.path());
  EXPECT_EQ(result.exit_status, RECORD_COUNT_TOO_LARGE) << result.err;
  EXPECT_NE(result.err.find("squash: EXODU:"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace squash::app
