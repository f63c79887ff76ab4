// The run never destroys a file that is not its own and never reports a damaged SQUASH
// as complete: SQUASH linked to a book, closed standard descriptors, a second run in the
// same directory, a book cut short while it is read, and SQUASH as a device. All on the
// real host, with every file of the directory compared before and after.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "app/failure_message.hpp"
#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "input/book_file.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "platform/posix/posix_unique_fd.hpp"
#include "testkit/child_process.hpp"
#include "testkit/disk_room.hpp"
#include "testkit/failure_lines.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/file_events.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/waiting.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

namespace fs = std::filesystem;

const std::string OLD_SQUASH = "an older SQUASH\r\n";

// Why the run stops at SQUASH's open when SQUASH is a book, or another run's.
const std::string SQUASH_IS_A_BOOK = "squash: SQUASH: it is one of the book files";
const std::string SQUASH_LOCKED =
    "squash: SQUASH: another program holds its lock, such as another run writing it";

using Snapshot = std::map<std::string, std::string>;

// What a complete run over the small corpus leaves: the corpus as it was, an empty file
// for every missing book, and SQUASH.
Snapshot after_complete_run(Snapshot before) {
  for (const driver::BookEntry& row : driver::book_catalogue) {
    before.try_emplace(std::string(row.file_key), "");
  }
  return before;
}

class DataSafetyTest : public testing::Test {
 protected:
  void SetUp() override { fixture::write_small_corpus(dir.path()); }
  ChildResult run(const std::function<void()>& in_child = {}) {
    return run_child({SQUASH_BINARY}, dir.path(), in_child);
  }
  fs::path at(const std::string& name) const { return dir.path() / name; }

  testkit::ScopedTempDir dir;
};

struct SharedFileCase {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  bool squash_created;  // SQUASH was missing: the run makes it, empty, and goes no further
};

TEST_F(DataSafetyTest, SquashThatIsABookStopsTheRunBeforeEitherIsTouched) {
  const SharedFileCase cases[] = {
      {"SQUASH a symbolic link to the first book",
       [](const fs::path& d) { fs::create_symlink("GENES", d / "SQUASH"); }, false},
      {"SQUASH a symbolic link to the last book",
       [](const fs::path& d) { fs::create_symlink("REVEL", d / "SQUASH"); }, false},
      {"SQUASH a hard link of a book",
       [](const fs::path& d) { fs::create_hard_link(d / "GENES", d / "SQUASH"); }, false},
      {"a book a symbolic link to SQUASH",
       [](const fs::path& d) {
         write_file(d / "SQUASH", OLD_SQUASH);
         fs::remove(d / "EXODU");
         fs::create_symlink("SQUASH", d / "EXODU");
       },
       false},
      {"a book a hard link of SQUASH",
       [](const fs::path& d) {
         write_file(d / "SQUASH", OLD_SQUASH);
         fs::remove(d / "EXODU");
         fs::create_hard_link(d / "SQUASH", d / "EXODU");
       },
       false},
      {"a missing book a symbolic link to a SQUASH not yet there",
       [](const fs::path& d) {
         fs::remove(d / "EXODU");
         fs::create_symlink("SQUASH", d / "EXODU");
       },
       true},
  };
  for (const SharedFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    SetUp();
    c.prepare(dir.path());
    Snapshot expected = snapshot_of(dir.path());
    if (c.squash_created) {
      expected["SQUASH"] = "";
    }
    const ChildResult result = run();
    EXPECT_EQ(result.exit_status, FILE_SHARED);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, failure_lines(FILE_SHARED, STEP_OPEN_SQUASH, SQUASH_IS_A_BOOK));
    EXPECT_EQ(snapshot_of(dir.path()), expected) << "no book and no old SQUASH is changed";
  }
}

// Standard error sent to SQUASH itself (squash 2>>SQUASH, or 2>SQUASH, which the shell
// empties first): the run stops at SQUASH's open with error 70 and empties nothing; the
// message goes where the user sent standard error.
TEST_F(DataSafetyTest, StandardErrorThatIsSquashStopsTheRunBeforeSquashIsTouched) {
  struct Case {
    std::string name;
    int flags;           // the shell's open of SQUASH for standard error
    std::string before;  // what SQUASH holds once the shell has opened it
  };
  const Case cases[] = {
      {"2>>SQUASH", O_WRONLY | O_APPEND | O_CREAT, OLD_SQUASH},
      {"2>SQUASH", O_WRONLY | O_TRUNC | O_CREAT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(at("SQUASH"), OLD_SQUASH);
    Snapshot expected = snapshot_of(dir.path());
    const ChildResult result = run([flags = c.flags] {
      const int squash = ::open("SQUASH", flags, 0644);
      if (squash < 0 || ::dup2(squash, STDERR_FILENO) < 0) {
        ::_exit(126);
      }
      ::close(squash);
    });
    EXPECT_EQ(result.exit_status, FILE_SHARED);
    EXPECT_EQ(result.err, "") << "nothing on the pipe: standard error is SQUASH";
    expected["SQUASH"] =
        c.before + failure_lines(FILE_SHARED, STEP_OPEN_SQUASH,
                                 "squash: SQUASH: standard error is written to it");
    EXPECT_EQ(snapshot_of(dir.path()), expected) << "no book created, SQUASH not emptied";
  }
}

// Room for what the books opened so far can become is reserved for SQUASH while it is
// written, where the host can; the run's end gives back what SQUASH did not take, after a
// complete run and after a run error alike, so that SQUASH takes no more blocks than its
// length needs.
TEST_F(DataSafetyTest, SquashTakesNoMoreRoomThanItsLengthNeedsWhenTheRunEnds) {
  constexpr std::int64_t DISK_BLOCK = 4096;
  std::int64_t books = 0;
  for (const auto& [name, bytes] : fixture::small_corpus()) {
    books += static_cast<std::int64_t>(bytes.size());
  }
  // Held on its third progress line, the run has reserved room for two books.
  const Child held =
      start_child({SQUASH_BINARY}, dir.path(), {}, fixture::progress_lines(2).size());
  ASSERT_TRUE(wait_until_error_pipe_full(held));
  const std::int64_t during = allocated_bytes(at("SQUASH"));
  EXPECT_EQ(finish_child(held).exit_status, EXIT_COMPLETE);
  const auto needs = [](std::int64_t length) {
    return (length + DISK_BLOCK - 1) / DISK_BLOCK * DISK_BLOCK;
  };
  const std::int64_t length = static_cast<std::int64_t>(fs::file_size(at("SQUASH")));
  EXPECT_LE(allocated_bytes(at("SQUASH")), needs(length)) << "after a complete run";
  if (during < books) {
    GTEST_SKIP() << "this file system reserves no room (" << during << " bytes taken)";
  }
  write_file(at("LEVIT"), std::string(2'621'400, ' '));  // a book too large: run error 6
  EXPECT_EQ(run().exit_status, RECORD_COUNT_TOO_LARGE);
  const std::int64_t cut = static_cast<std::int64_t>(fs::file_size(at("SQUASH")));
  EXPECT_LE(allocated_bytes(at("SQUASH")), needs(cut)) << "after a run error";
}

// A link to nothing under a book's name or SQUASH's, pointing out of the directory (as
// root, ln -s /etc/nologin GENES): the run stops at that file's open with access denied,
// and nothing is created, neither behind the link nor in its place.
TEST_F(DataSafetyTest, ALinkToNothingIsNeverFollowedToCreateItsTarget) {
  struct Case {
    std::string name;
    Step step;
  };
  for (const Case& c : {Case{"GENES", STEP_OPEN_BOOK}, Case{"JUDE", STEP_OPEN_BOOK},
                        Case{"SQUASH", STEP_OPEN_SQUASH}}) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    SetUp();
    write_file(at("SQUASH"), OLD_SQUASH);
    const testkit::ScopedTempDir elsewhere;
    fs::remove(at(c.name));
    fs::create_symlink(elsewhere.path() / "nologin", at(c.name));
    Snapshot expected = snapshot_of(dir.path());
    // The books before it are converted, and a missing one created, as in any run.
    const std::size_t done = c.step == STEP_OPEN_BOOK ? fixture::book_index(c.name) : 0;
    if (c.step == STEP_OPEN_BOOK) {
      for (std::size_t before = 0; before < done; ++before) {
        expected.try_emplace(std::string(driver::book_catalogue.at(before).file_key), "");
      }
      expected["SQUASH"] = fixture::small_corpus_squash_of_first(done);
    }
    const ChildResult result = run();
    EXPECT_EQ(result.exit_status, ACCESS_DENIED);
    EXPECT_EQ(result.err,
              fixture::progress_lines(done) +
                  failure_lines(ACCESS_DENIED, c.step,
                                "squash: " + c.name +
                                    ": it is a symbolic link to nothing, which is never followed "
                                    "to create a file"));
    EXPECT_EQ(snapshot_of(dir.path()), expected) << "nothing created in the directory";
    EXPECT_TRUE(snapshot_of(elsewhere.path()).empty()) << "nothing created behind the link";
  }
}

TEST_F(DataSafetyTest, ABookThatTurnsOutToBeTheOpenSquashIsNeverRead) {
  // EXODU becomes a link to SQUASH while the run is on its first book.
  platform::PosixFileSystem host;
  testkit::FaultyFileSystem files(host);
  files.on_call = [](const testkit::CallRecord& call) {
    if (call.call == testkit::Call::close && call.name == "GENES") {
      fs::remove("EXODU");
      fs::create_symlink("SQUASH", "EXODU");
    }
  };
  testkit::RecordingConsole console;
  BreakRequest breaks;
  EXPECT_EQ(run_program(files, console, breaks), FILE_SHARED);
  EXPECT_EQ(console.shown, fixture::progress_lines(1) +
                               "\nsquash: EXODU: it is SQUASH itself, through a link\n" +
                               failure_message_text(FILE_SHARED, STEP_OPEN_BOOK) + "|");
  EXPECT_EQ(read_file(at("SQUASH")), fixture::small_corpus_squash_before("EXODU"));
}

TEST_F(DataSafetyTest, ClosedStandardDescriptorsAreNeverTakenByTheFilesOfTheRun) {
  const std::vector<std::vector<int>> closed_sets = {{0, 1, 2}, {2}, {1, 2}, {1}, {0}};
  for (const std::vector<int>& closed : closed_sets) {
    std::string label = "closed:";
    for (int fd : closed) {
      label += " " + std::to_string(fd);
    }
    SCOPED_TRACE(label);
    fs::remove(at("SQUASH"));
    const Snapshot before = snapshot_of(dir.path());
    const ChildResult result = run([&closed] {
      for (int fd : closed) {
        ::close(fd);
      }
    });
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE);
    Snapshot expected = after_complete_run(before);
    expected["SQUASH"] = fixture::small_corpus_squash();
    EXPECT_EQ(snapshot_of(dir.path()), expected);
  }
}

TEST_F(DataSafetyTest, ASecondRunInTheDirectoryStopsWithoutTouchingTheFirstRunsSquash) {
  const Snapshot before = snapshot_of(dir.path());
  // The first run blocks on its second progress line, with the first book in SQUASH.
  const std::string first_line = fixture::progress_lines(1);
  const Child first = start_child({SQUASH_BINARY}, dir.path(), {}, first_line.size() + 4);
  ASSERT_TRUE(wait_for_file(at("SQUASH")));
  EXPECT_EQ(read_file(at("SQUASH")), fixture::small_corpus_squash_before("EXODU"));

  const ChildResult second = run();
  EXPECT_EQ(second.exit_status, FILE_SHARED);
  EXPECT_EQ(second.err, failure_lines(FILE_SHARED, STEP_OPEN_SQUASH, SQUASH_LOCKED));
  EXPECT_EQ(read_file(at("SQUASH")), fixture::small_corpus_squash_before("EXODU"));

  const ChildResult done = finish_child(first);
  EXPECT_EQ(done.exit_status, EXIT_COMPLETE);
  EXPECT_EQ(done.err, fixture::all_progress_lines());
  Snapshot expected = after_complete_run(before);
  expected["SQUASH"] = fixture::small_corpus_squash();
  EXPECT_EQ(snapshot_of(dir.path()), expected);
}

TEST_F(DataSafetyTest, ASquashLockedByAnotherOpenIsLeftAsItWas) {
  write_file(at("SQUASH"), OLD_SQUASH);
  const Snapshot before = snapshot_of(dir.path());
  {
    const platform::UniqueFd holder(::open(at("SQUASH").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    const ChildResult locked_out = run();
    EXPECT_EQ(locked_out.exit_status, FILE_SHARED);
    EXPECT_EQ(locked_out.err, failure_lines(FILE_SHARED, STEP_OPEN_SQUASH, SQUASH_LOCKED));
    EXPECT_EQ(snapshot_of(dir.path()), before) << "nothing emptied, nothing created";
  }
  // With the lock given up, the run goes through, and gives its own lock up at the end.
  EXPECT_EQ(run().exit_status, EXIT_COMPLETE);
  const platform::UniqueFd after(::open(at("SQUASH").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::flock(after.get(), LOCK_EX | LOCK_NB), 0);
}

// A book of `records` records, each naming its number.
std::string numbered_book(int records) {
  std::string bytes;
  for (int n = 1; n <= records; ++n) {
    bytes += fixture::record("record " + std::to_string(n));
  }
  return bytes;
}

constexpr int BOOK_RECORDS = 3000;  // more than one block of records

// SQUASH up to the end of the first book when that book is `genes`.
std::string first_book_squash(const std::string& genes) {
  auto corpus = fixture::small_corpus();
  corpus["GENES"] = genes;
  const std::string all = clean_run_of(corpus).squash;
  return all.substr(0, all.find("EXODUS\r\n"));
}

// A run in process over the real file system, with `between_reads` called once, before
// the first book's second read: between two blocks of its records.
class ChangingBookTest : public DataSafetyTest {
 protected:
  int run_changing(const std::function<void()>& between_reads,
                   const std::string& book = numbered_book(BOOK_RECORDS)) {
    write_file(at("GENES"), book);
    platform::PosixFileSystem host;
    testkit::FaultyFileSystem files(host);
    int reads = 0;
    files.on_call = [&](const testkit::CallRecord& call) {
      if (call.call == testkit::Call::read_at && call.name == "GENES" && ++reads == 2) {
        between_reads();
      }
    };
    BreakRequest breaks;
    const int status = run_program(files, console, breaks);
    EXPECT_GE(reads, 2) << "the book changed between two of its reads";
    return status;
  }

  testkit::RecordingConsole console;
};

constexpr int KEPT_RECORDS = 2100;  // whole records left by the cut, past the first block
constexpr std::size_t CUT_TAIL = 13;

TEST_F(ChangingBookTest, ABookCutShortUnderTheRunIsAReadFaultAtItsFirstMissingRecord) {
  constexpr std::size_t cut = std::size_t{KEPT_RECORDS} * input::RECORD_LENGTH + CUT_TAIL;
  const auto cuts = std::vector<std::pair<std::string, std::function<void()>>>{
      {"cut by this process", [] { fs::resize_file("GENES", cut); }},
      {"cut by a second process",
       [] {
         const ChildResult truncate =
             run_child({"/usr/bin/truncate", "-s", std::to_string(cut), "GENES"}, ".");
         ASSERT_EQ(truncate.exit_status, 0) << truncate.err;
       }},
  };
  for (const auto& [name, cut_book] : cuts) {
    SCOPED_TRACE(name);
    console.shown.clear();
    EXPECT_EQ(run_changing(cut_book), MEDIUM_ERROR);
    EXPECT_TRUE(console.shown.ends_with(progress_line("GENES") +
                                        "\n\nsquash: GENES: it got shorter while it was read\n" +
                                        failure_message_text(MEDIUM_ERROR, STEP_READ_RECORD) + "|"))
        << console.shown;
    // Every record before the first one the cut took away, and nothing made up.
    EXPECT_EQ(read_file(at("SQUASH")), first_book_squash(numbered_book(KEPT_RECORDS)));
    EXPECT_EQ(read_file(at("GENES"))->size(), cut) << "the book itself is never written";
  }
}

TEST_F(ChangingBookTest, ABookThatGrowsUnderTheRunIsReadAsFarAsItsLengthAtTheOpen) {
  const std::string original = numbered_book(BOOK_RECORDS);
  EXPECT_EQ(run_changing([] {
              std::ofstream("GENES", std::ios::binary | std::ios::app) << numbered_book(500);
            }),
            EXIT_COMPLETE);
  const std::string squash = read_file(at("SQUASH")).value_or("");
  EXPECT_EQ(squash.substr(0, squash.find("EXODUS\r\n")), first_book_squash(original));
}

// A book whose last record is partial (41 bytes, so it counts), appended to between two
// of its reads: the last record is the 41 bytes and the zero fill the length at the open
// promised, not the appended bytes.
TEST_F(ChangingBookTest, ABookThatGrowsPastAPartialLastRecordKeepsItsZeroFill) {
  constexpr int WHOLE_RECORDS = 32'500;
  const std::string original = numbered_book(WHOLE_RECORDS) + std::string(41, 'p');
  ASSERT_EQ(original.size(), 2'600'041U);
  const std::string appended(200, 'a');
  const auto growths = std::vector<std::pair<std::string, std::function<void()>>>{
      {"grown by this process",
       [&] { std::ofstream("GENES", std::ios::binary | std::ios::app) << appended; }},
      {"grown by a second process",
       [&] {
         const ChildResult grow =
             run_child({"/bin/sh", "-c", "printf '%s' \"$0\" >> GENES", appended}, ".");
         ASSERT_EQ(grow.exit_status, 0) << grow.err;
       }},
  };
  for (const auto& [name, grow] : growths) {
    SCOPED_TRACE(name);
    EXPECT_EQ(run_changing(grow, original), EXIT_COMPLETE);
    const std::string squash = read_file(at("SQUASH")).value_or("");
    EXPECT_EQ(squash.substr(0, squash.find("EXODUS\r\n")), first_book_squash(original));
    EXPECT_EQ(read_file(at("GENES"))->size(), original.size() + appended.size());
  }
}

struct DeviceCase {
  std::string device;
  int status;
  std::string err;
};

// A book is opened for reading only: no book that was there before the run is closed as
// written (inotify's IN_CLOSE_WRITE, which sync and backup tools take for a change), and
// a book that is a link to a device never opens the device for writing.
TEST_F(DataSafetyTest, BooksAreOpenedForReadingOnly) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a device node of the test's own needs root (mknod)";
  }
  constexpr unsigned ZERO_MAJOR = 1;  // the numbers of /dev/zero
  constexpr unsigned ZERO_MINOR = 5;
  // Kept apart from the books, whose snapshot would read the device for ever.
  const ScopedTempDir devices;
  const fs::path zero = devices.path() / "ZERO";
  ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, ::makedev(ZERO_MAJOR, ZERO_MINOR)), 0);
  fs::remove(at("GENES"));
  fs::create_symlink(zero, at("GENES"));
  const Snapshot before = snapshot_of(dir.path());
  const FileEvents written(dir.path(), IN_CLOSE_WRITE);
  const FileEvents device_written(devices.path(), IN_CLOSE_WRITE);
  ASSERT_TRUE(written.watching() && device_written.watching());
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
  for (const std::string& name : written.names()) {
    EXPECT_TRUE(name == "SQUASH" || !before.contains(name)) << name << " was opened for writing";
  }
  EXPECT_TRUE(device_written.names().empty()) << "the device was opened for writing";
  std::map<std::string, std::string> corpus = fixture::small_corpus();
  corpus["GENES"] = "";  // a device has no length: its heading alone
  EXPECT_EQ(read_file(at("SQUASH")), clean_run_of(corpus).squash);
}

// A book that may be written but not read is refused at its open, and nothing after it
// is touched.
TEST_F(DataSafetyTest, ABookThatMayOnlyBeWrittenStopsTheRunAtItsOpen) {
  static const ProgramCopy program(SQUASH_BINARY);
  fs::permissions(dir.path(), fs::perms::all);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  fs::permissions(at("EXODU"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  const Snapshot before = snapshot_of(dir.path());
  const ChildResult result = run_child({program.path().string()}, dir.path(), as_unprivileged_user);
  if (result.exit_status == COULD_NOT_DROP) {
    GTEST_SKIP() << "the child could not take on an unprivileged user";
  }
  EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
  EXPECT_TRUE(result.err.ends_with(
      failure_lines(ACCESS_DENIED, STEP_OPEN_BOOK, "squash: EXODU: Permission denied")))
      << result.err;
  Snapshot expected = before;
  expected["SQUASH"] = fixture::small_corpus_squash_before("EXODU");
  EXPECT_EQ(snapshot_of(dir.path()), expected);
}

TEST_F(DataSafetyTest, SquashOnACharacterDeviceTakesTheLinesAsTheyCome) {
  const DeviceCase cases[] = {
      {"/dev/null", EXIT_COMPLETE, fixture::all_progress_lines()},
      {"/dev/full", DEVICE_FAILURE,
       fixture::progress_lines(1) +
           failure_lines(DEVICE_FAILURE, STEP_WRITE_HEADING,
                         "squash: SQUASH: the device took only part of what was written")},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.device);
    fs::remove(at("SQUASH"));
    fs::create_symlink(c.device, at("SQUASH"));
    const Snapshot before = snapshot_of(dir.path());
    const ChildResult result = run();
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err, c.err);
    if (c.status == EXIT_COMPLETE) {
      EXPECT_EQ(snapshot_of(dir.path()), after_complete_run(before));
    } else {
      EXPECT_EQ(snapshot_of(dir.path()), before);
    }
  }
}

}  // namespace
}  // namespace squash::app
