#pragma once
// The file seam's contract as every file system must keep it: each host's in a temporary
// directory of the real host, and the test doubles (MemoryFileSystem, and
// FaultyFileSystem with no fault set) on their own files, so that the doubles cannot
// drift from the hosts. A test instantiates the suite with a subject: the file system
// under test, and a way to put a file in place and read one back as another program
// would.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::testkit {

// A number under which no program is handed an open file.
inline constexpr int NUMBER_NEVER_HANDED_OVER = 1000;

// A host's file system in a fresh current directory, with the helpers its tests share.
template <class HostFiles>
class HostFileSystemTest : public testing::Test {
 protected:
  platform::Handle open(std::string_view name, platform::Access access) {
    const auto opened = files.open_existing(name, access);
    EXPECT_TRUE(opened.status.ok()) << name;
    return opened.value();
  }
  std::string read_all(platform::Handle handle, std::size_t n) {
    std::string bytes(n, '\0');
    const auto got = files.read_at(handle, 0, bytes);
    EXPECT_TRUE(got.status.ok());
    bytes.resize(got.value());
    return bytes;
  }

  ScopedTempDir dir;
  HostFiles files;
};

// Which of the process's standard streams a test points at a file.
enum class StandardStream { output, error };

// The subject for a host's file system: the real host's files, in a fresh directory.
// `StreamPointer` points a standard stream of the process at a file, opened for
// appending, for as long as it lives (a host's own: a descriptor, a standard handle).
template <class HostFiles, class StreamPointer>
struct HostSubject {
  StreamPointer point(StandardStream stream, const std::string& name) {
    return StreamPointer(stream, name);
  }
  void put(const std::string& name, const std::string& bytes) { write_file(name, bytes); }
  void put_folder(const std::string& name) { std::filesystem::create_directory(name); }
  std::optional<std::string> bytes_of(const std::string& name) { return read_file(name); }

  ScopedTempDir dir;
  HostFiles files;
};

// Points a memory file system's standard stream at a file for as long as it lives.
class MemoryStreamPointer {
 public:
  MemoryStreamPointer(MemoryFileSystem& files, StandardStream stream, const std::string& name)
      : pointed_(stream == StandardStream::output ? files.standard_output_name
                                                  : files.standard_error_name) {
    pointed_ = name;
  }
  MemoryStreamPointer(const MemoryStreamPointer&) = delete;
  MemoryStreamPointer& operator=(const MemoryStreamPointer&) = delete;
  ~MemoryStreamPointer() { pointed_.reset(); }

 private:
  std::optional<std::string>& pointed_;
};

// The subject for the in-memory file system.
struct MemorySubject {
  MemoryStreamPointer point(StandardStream stream, const std::string& name) {
    return {files, stream, name};
  }
  void put(const std::string& name, const std::string& bytes) { files.put_bytes(name, bytes); }
  void put_folder(const std::string& name) { files.put(name, MemoryFile{"", true, true, true}); }
  std::optional<std::string> bytes_of(const std::string& name) { return files.bytes_of(name); }

  MemoryFileSystem files;
};

// The subject for the fault-injecting file system, with no fault set, over memory.
struct FaultySubject {
  MemoryStreamPointer point(StandardStream stream, const std::string& name) {
    return {disk, stream, name};
  }
  void put(const std::string& name, const std::string& bytes) { disk.put_bytes(name, bytes); }
  void put_folder(const std::string& name) { disk.put(name, MemoryFile{"", true, true, true}); }
  std::optional<std::string> bytes_of(const std::string& name) { return disk.bytes_of(name); }

  MemoryFileSystem disk;
  FaultyFileSystem files{disk};
};

template <class Subject>
class FileSystemContractTest : public testing::Test {
 protected:
  platform::FileSystem& files() { return subject.files; }
  platform::Handle open(std::string_view name, platform::Access access) {
    const auto opened = files().open_existing(name, access);
    EXPECT_TRUE(opened.status.ok()) << name;
    return opened.status.ok() ? opened.value() : -1;
  }
  std::string read_at(platform::Handle handle, std::int64_t position, std::size_t n) {
    std::string bytes(n, '\0');
    const auto got = files().read_at(handle, position, bytes);
    EXPECT_TRUE(got.status.ok());
    bytes.resize(got.status.ok() ? got.value() : 0);
    return bytes;
  }
  std::string read_all(platform::Handle handle, std::size_t n) { return read_at(handle, 0, n); }
  void append(platform::Handle handle, std::string_view bytes) {
    const auto put = files().append(handle, std::span<const char>(bytes.data(), bytes.size()));
    ASSERT_TRUE(put.status.ok());
    EXPECT_EQ(put.value(), bytes.size());
  }

  Subject subject;
};

TYPED_TEST_SUITE_P(FileSystemContractTest);

TYPED_TEST_P(FileSystemContractTest, OpenFindsAnExistingFileOnlyAndRefusesAFolder) {
  this->subject.put("BOOK", "text");
  this->subject.put_folder("FOLDER");
  EXPECT_TRUE(
      this->files().open_existing("MISSING", platform::Access::read_only).status.not_found());
  const auto folder = this->files().open_existing("FOLDER", platform::Access::read_only);
  EXPECT_FALSE(folder.status.ok());
  EXPECT_FALSE(folder.status.not_found());
  EXPECT_EQ(folder.status.code, platform::ErrorCode::access_denied);
  const platform::Handle book = this->open("BOOK", platform::Access::read_only);
  EXPECT_EQ(this->files().kind(book).value(), platform::FileKind::disk_file);
  EXPECT_EQ(this->read_all(book, 10), "text");
  EXPECT_TRUE(this->files().close(book).ok());
  char byte = 0;
  EXPECT_FALSE(this->files().read_at(book, 0, std::span<char>(&byte, 1)).status.ok())
      << "a closed handle is never valid again";
  EXPECT_EQ(this->subject.bytes_of("BOOK"), "text") << "an open changes nothing";
}

TYPED_TEST_P(FileSystemContractTest, CreateMakesAnEmptyFileButNeverEmptiesOne) {
  const auto created = this->files().create("NEW");
  ASSERT_TRUE(created.status.ok());
  EXPECT_EQ(this->read_all(created.value(), 10), "");
  // Another process made the file between the failed open and the create.
  this->subject.put("RACED", "content of the other process");
  const auto raced = this->files().create("RACED");
  ASSERT_TRUE(raced.status.ok());
  EXPECT_EQ(this->read_all(raced.value(), 100), "content of the other process");
  EXPECT_TRUE(this->files().close(raced.value()).ok());
  EXPECT_TRUE(this->files().close(created.value()).ok());
  EXPECT_EQ(this->subject.bytes_of("RACED"), "content of the other process");
  EXPECT_EQ(this->subject.bytes_of("NEW"), "");
}

TYPED_TEST_P(FileSystemContractTest, ReadsAtAnyPlaceAreShortOnlyAtTheEnd) {
  this->subject.put("BOOK", "0123456789");
  const platform::Handle handle = this->open("BOOK", platform::Access::read_only);
  EXPECT_EQ(this->read_at(handle, 6, 80), "6789");
  EXPECT_EQ(this->read_at(handle, 0, 4), "0123") << "a read at a place moves nothing";
  EXPECT_EQ(this->read_at(handle, 2, 3), "234");
  EXPECT_EQ(this->read_at(handle, 10, 80), "");
  EXPECT_EQ(this->read_at(handle, 500, 80), "");
  EXPECT_EQ(this->files().length(handle).value(), 10);
  this->subject.put("BOOK", "0123456789ab");  // another program appends to the book
  EXPECT_EQ(this->files().length(handle).value(), 12) << "the length is the file's now";
  if (platform::FileHints* hints = platform::hints_of(this->files())) {
    EXPECT_EQ(hints->stored_bytes(handle), 12) << "a file written whole holds every byte";
  }
  EXPECT_TRUE(this->files().close(handle).ok());
  EXPECT_FALSE(this->files().length(handle).status.ok()) << "a closed handle";
}

TYPED_TEST_P(FileSystemContractTest, AppendsFollowOneAnotherAndACutEndsTheFileWhereTheyReached) {
  this->subject.put("OUT", "old old old");
  const platform::Handle handle = this->open("OUT", platform::Access::write_only);
  EXPECT_TRUE(this->files().cut(handle).ok());
  EXPECT_EQ(this->subject.bytes_of("OUT"), "") << "a cut before any append empties the file";
  this->append(handle, "new");
  if (platform::FileHints* hints = platform::hints_of(this->files())) {
    hints->reserve(handle, 1000);  // a hint: the length stays
  }
  EXPECT_EQ(this->subject.bytes_of("OUT"), "new");
  this->append(handle, "er");
  EXPECT_TRUE(this->files().cut(handle).ok());
  EXPECT_EQ(this->subject.bytes_of("OUT"), "newer");
  // Another program makes the file longer, then shorter: the cut ends it where the
  // appends reached either way.
  this->subject.put("OUT", "newer and more");
  EXPECT_TRUE(this->files().cut(handle).ok());
  EXPECT_EQ(this->subject.bytes_of("OUT"), "newer");
  this->subject.put("OUT", "ne");
  EXPECT_TRUE(this->files().cut(handle).ok());
  EXPECT_EQ(this->subject.bytes_of("OUT"), std::string("ne\0\0\0", 5));
  EXPECT_TRUE(this->files().close(handle).ok());
  EXPECT_FALSE(this->files().cut(handle).ok()) << "a closed handle";
}

// Standard output is written where it stands; a number handed over by nobody is
// refused, and so is a name that is no FIFO asked for as one.
TYPED_TEST_P(FileSystemContractTest, StandardOutputIsAppendedToWhereItStands) {
  this->subject.put("OUT", "before\n");
  EXPECT_FALSE(this->files().open_inherited(NUMBER_NEVER_HANDED_OVER).status.ok());
  EXPECT_FALSE(this->files().open_fifo("OUT").status.ok()) << "a disk file is no FIFO";
  {
    const auto pointed = this->subject.point(StandardStream::output, "OUT");
    const auto opened = this->files().open_inherited(platform::STANDARD_OUTPUT);
    ASSERT_TRUE(opened.status.ok());
    const platform::Handle handle = opened.value();
    EXPECT_EQ(this->files().kind(handle).value(), platform::FileKind::disk_file);
    EXPECT_EQ(this->files().file_id(handle).value(), this->files().file_id_of("OUT").value());
    this->append(handle, "after\n");
    EXPECT_TRUE(this->files().close(handle).ok());
  }
  EXPECT_EQ(this->subject.bytes_of("OUT"), "before\nafter\n");
}

TYPED_TEST_P(FileSystemContractTest, StandardErrorIsKnownByTheDiskFileItWritesTo) {
  this->subject.put("ERR", "");
  this->subject.put("OTHER", "");
  std::optional<platform::FileId> told;
  {
    const auto pointed = this->subject.point(StandardStream::error, "ERR");
    told = this->files().standard_error_id();
  }
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, this->files().file_id_of("ERR").value());
  EXPECT_NE(*told, this->files().file_id_of("OTHER").value());
}

TYPED_TEST_P(FileSystemContractTest, FileIdsTellOneFileFromAnother) {
  this->subject.put("ONE", "1");
  this->subject.put("TWO", "2");
  const auto one = this->files().file_id_of("ONE");
  const auto two = this->files().file_id_of("TWO");
  ASSERT_TRUE(one.status.ok() && two.status.ok());
  EXPECT_NE(one.value(), two.value());
  EXPECT_TRUE(this->files().file_id_of("MISSING").status.not_found());
  const platform::Handle handle = this->open("ONE", platform::Access::read_only);
  EXPECT_EQ(this->files().file_id(handle).value(), one.value());
  EXPECT_TRUE(this->files().close(handle).ok());
}

TYPED_TEST_P(FileSystemContractTest, ALockKeepsEveryOtherOpenOutUntilItsHandleIsClosed) {
  this->subject.put("SQUASH", "");
  const platform::Handle first = this->open("SQUASH", platform::Access::write_only);
  const platform::Handle second = this->open("SQUASH", platform::Access::write_only);
  EXPECT_TRUE(this->files().lock(first).ok());
  EXPECT_EQ(this->files().lock(second).code, platform::ErrorCode::lock_violation);
  EXPECT_TRUE(this->files().close(first).ok());
  EXPECT_TRUE(this->files().lock(second).ok());
  EXPECT_TRUE(this->files().close(second).ok());
}

TYPED_TEST_P(FileSystemContractTest, TheListingNamesEveryEntryOnceAndAReadAheadChangesNothing) {
  this->subject.put("GENES", "g");
  this->subject.put("exodu", "e");
  this->subject.put_folder("FOLDER");
  struct Names final : platform::NameVisitor {
    void visit(std::string_view name, std::optional<platform::FileId> id) override {
      seen.insert(std::string(name));
      if (id) {
        ids[std::string(name)] = *id;
      }
    }
    std::multiset<std::string> seen;
    std::map<std::string, platform::FileId> ids;
  } names;
  EXPECT_TRUE(this->files().list_names(names).ok());
  EXPECT_EQ(names.seen, (std::multiset<std::string>{"FOLDER", "GENES", "exodu"}));
  // An id the listing tells is the one a look at the name gives.
  for (const auto& [name, id] : names.ids) {
    EXPECT_EQ(id, this->files().file_id_of(name).value()) << name;
  }
  EXPECT_EQ(names.ids.count("FOLDER"), 0U) << "a folder is no file";
  if (platform::FileHints* hints = platform::hints_of(this->files())) {
    hints->read_ahead("GENES");
    hints->read_ahead("MISSING");
    EXPECT_FALSE(hints->known_cached("MISSING")) << "nothing there is in no cache";
  }
  EXPECT_EQ(this->subject.bytes_of("GENES"), "g");
  EXPECT_FALSE(this->subject.bytes_of("MISSING"));
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemContractTest, OpenFindsAnExistingFileOnlyAndRefusesAFolder,
                            CreateMakesAnEmptyFileButNeverEmptiesOne,
                            ReadsAtAnyPlaceAreShortOnlyAtTheEnd,
                            AppendsFollowOneAnotherAndACutEndsTheFileWhereTheyReached,
                            StandardOutputIsAppendedToWhereItStands,
                            StandardErrorIsKnownByTheDiskFileItWritesTo,
                            FileIdsTellOneFileFromAnother,
                            ALockKeepsEveryOtherOpenOutUntilItsHandleIsClosed,
                            TheListingNamesEveryEntryOnceAndAReadAheadChangesNothing);

}  // namespace squash::testkit
