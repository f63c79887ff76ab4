#pragma once
// The file seam's contract as every host's file system must keep it, run on the real host
// in a temporary directory: each host's test instantiates the suite with its own class.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/file_system.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::testkit {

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
    const auto got = files.read(handle, bytes);
    EXPECT_TRUE(got.status.ok());
    bytes.resize(got.value());
    return bytes;
  }

  ScopedTempDir dir;
  HostFiles files;
};

template <class HostFiles>
class FileSystemContractTest : public HostFileSystemTest<HostFiles> {};

TYPED_TEST_SUITE_P(FileSystemContractTest);

TYPED_TEST_P(FileSystemContractTest, CreateMakesAnEmptyFileButNeverEmptiesOne) {
  const auto created = this->files.create("NEW");
  ASSERT_TRUE(created.status.ok());
  EXPECT_EQ(this->read_all(created.value(), 10), "");
  // Another process made the file between the failed open and the create.
  write_file("RACED", "content of the other process");
  const auto raced = this->files.create("RACED");
  ASSERT_TRUE(raced.status.ok());
  EXPECT_EQ(this->read_all(raced.value(), 100), "content of the other process");
  EXPECT_TRUE(this->files.close(raced.value()).ok());
  EXPECT_EQ(read_file("RACED"), "content of the other process");
}

TYPED_TEST_P(FileSystemContractTest, ReadsAreShortOnlyAtTheEndAndSeeksMayPassIt) {
  using platform::Origin;
  write_file("BOOK", "0123456789");
  const platform::Handle handle = this->open("BOOK", platform::Access::read_only);
  EXPECT_EQ(this->read_all(handle, 4), "0123");
  EXPECT_EQ(this->files.seek(handle, 0, Origin::current).value(), 4);
  EXPECT_EQ(this->files.seek(handle, 0, Origin::end).value(), 10);
  EXPECT_EQ(this->files.seek(handle, 6, Origin::start).value(), 6);
  EXPECT_EQ(this->read_all(handle, 80), "6789");
  EXPECT_EQ(this->files.seek(handle, 500, Origin::start).value(), 500);
  EXPECT_EQ(this->read_all(handle, 80), "");
  EXPECT_TRUE(this->files.seek(handle, -1, Origin::start).status.refused);
  EXPECT_EQ(this->files.length_of("BOOK").value(), 10);
}

REGISTER_TYPED_TEST_SUITE_P(FileSystemContractTest, CreateMakesAnEmptyFileButNeverEmptiesOne,
                            ReadsAreShortOnlyAtTheEndAndSeeksMayPassIt);

}  // namespace squash::testkit
