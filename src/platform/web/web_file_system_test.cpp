// The web host's file system: the seam's contract on a folder of its own, then what is the
// web host's alone: the user's picked files, read through the page (the test's page,
// web_test_page.js, gives page file N the byte (N * 31 + position) % 251 and cannot read
// file 99), and standard output to the page.

#include <gtest/gtest.h>

#include <string>

#include "platform/web/web_file_system.hpp"
#include "testkit/file_system_contract.hpp"

namespace squash::platform {
namespace {

using testkit::StandardStream;

// The page file the test's page cannot read.
constexpr int UNREADABLE_PAGE_FILE = 99;

std::string all_bytes(const WebFile& file) {
  std::string bytes(file.bytes.size(), '\0');
  file.bytes.read(0, bytes);
  return bytes;
}

// Points a standard stream of a folder at one of its files for as long as it lives.
class WebStreamPointer {
 public:
  WebStreamPointer(WebFolder& folder, StandardStream stream, const std::string& name)
      : pointed_(stream == StandardStream::output ? folder.standard_output_name
                                                  : folder.standard_error_name) {
    pointed_ = name;
  }
  WebStreamPointer(const WebStreamPointer&) = delete;
  WebStreamPointer& operator=(const WebStreamPointer&) = delete;
  ~WebStreamPointer() { pointed_.reset(); }

 private:
  std::optional<std::string>& pointed_;
};

struct WebSubject {
  WebStreamPointer point(StandardStream stream, const std::string& name) {
    return {folder, stream, name};
  }
  void put(const std::string& name, const std::string& bytes) { folder.put(name, bytes); }
  void put_folder(const std::string& name) { folder.put_folder(name); }
  std::optional<std::string> bytes_of(const std::string& name) {
    const WebFile* const file = folder.find(name);
    return file == nullptr ? std::nullopt : std::optional<std::string>(all_bytes(*file));
  }

  WebFolder folder;
  WebFileSystem files{folder};
};

}  // namespace
}  // namespace squash::platform

namespace squash::testkit {
using WebSubjects = testing::Types<platform::WebSubject>;
INSTANTIATE_TYPED_TEST_SUITE_P(Web, FileSystemContractTest, WebSubjects);
}  // namespace squash::testkit

namespace squash::platform {
namespace {

char page_byte(int page_number, std::size_t position) {
  return static_cast<char>((static_cast<std::size_t>(page_number) * 31 + position) % 251);
}

class WebFolderTest : public testing::Test {
 protected:
  WebFolder folder;
  WebFileSystem files{folder};
};

TEST_F(WebFolderTest, APickedFileIsReadThroughThePageAtAnyPlaceAndNeverWritten) {
  constexpr int PAGE_FILE = 7;
  constexpr std::int64_t LENGTH = 5000;
  folder.pick("genes", PAGE_FILE, LENGTH);
  EXPECT_EQ(files.open_existing("genes", Access::write_only).status.code, ErrorCode::access_denied);
  EXPECT_EQ(files.create("genes").status.code, ErrorCode::access_denied) << "the user's file";
  const auto opened = files.open_existing("genes", Access::read_only);
  ASSERT_TRUE(opened.status.ok());
  EXPECT_EQ(files.length(opened.value()).value(), LENGTH);
  // A read across the end is short there, one past it gives nothing.
  for (const std::int64_t position : {std::int64_t{0}, std::int64_t{4321}, LENGTH - 3, LENGTH}) {
    std::string bytes(100, '\0');
    const auto got = files.read_at(opened.value(), position, bytes);
    ASSERT_TRUE(got.status.ok()) << position;
    const auto expected = static_cast<std::size_t>(std::min<std::int64_t>(100, LENGTH - position));
    ASSERT_EQ(got.value(), expected) << position;
    for (std::size_t i = 0; i < expected; ++i) {
      ASSERT_EQ(bytes[i], page_byte(PAGE_FILE, static_cast<std::size_t>(position) + i))
          << position << " + " << i;
    }
  }
  EXPECT_TRUE(files.close(opened.value()).ok());
}

TEST_F(WebFolderTest, AFileThePageCannotReadIsAReadFaultInTheBrowsersWords) {
  folder.pick("EXODU", UNREADABLE_PAGE_FILE, 80);
  const auto opened = files.open_existing("EXODU", Access::read_only);
  ASSERT_TRUE(opened.status.ok());
  std::string bytes(80, '\0');
  const auto got = files.read_at(opened.value(), 0, bytes);
  EXPECT_EQ(got.status.device, DeviceError::read_fault);
  ASSERT_NE(got.status.words, nullptr);
  EXPECT_NE(std::string(got.status.words).find("changed or moved since it was picked"),
            std::string::npos);
}

TEST_F(WebFolderTest, StandardOutputIsThePageAStreamThatTakesEverything) {
  const auto opened = files.open_inherited(STANDARD_OUTPUT);
  ASSERT_TRUE(opened.status.ok());
  EXPECT_EQ(files.kind(opened.value()).value(), FileKind::character_device);
  EXPECT_TRUE(files.lock(opened.value()).ok());
  const std::string line = "GENESIS\r\n";
  const auto put = files.append(opened.value(), std::span<const char>(line.data(), line.size()));
  ASSERT_TRUE(put.status.ok());
  EXPECT_EQ(put.value(), line.size());
  char byte = 0;
  EXPECT_FALSE(files.read_at(opened.value(), 0, std::span<char>(&byte, 1)).status.ok());
  EXPECT_FALSE(files.cut(opened.value()).ok()) << "a stream is never cut";
  EXPECT_NE(files.file_id(opened.value()).value(), files.file_id_of(".").value());
  EXPECT_TRUE(files.close(opened.value()).ok());
  EXPECT_TRUE(folder.entries().empty()) << "nothing was made in the folder";
}

TEST_F(WebFolderTest, AMadeFileGrowsByBlocksAndIsCutAnywhere) {
  const auto created = files.create("SQUASH");
  ASSERT_TRUE(created.status.ok());
  // Three blocks and a bit, written in pieces that straddle the blocks' edges.
  std::string written;
  for (std::size_t i = 0; written.size() < 3 * WebFileBytes::BLOCK_BYTES + 17; ++i) {
    const std::string piece(999'983, static_cast<char>('a' + i % 26));
    ASSERT_EQ(
        files.append(created.value(), std::span<const char>(piece.data(), piece.size())).value(),
        piece.size());
    written += piece;
  }
  EXPECT_EQ(all_bytes(*folder.find("SQUASH")), written);
  std::string middle(WebFileBytes::BLOCK_BYTES + 10, '\0');
  ASSERT_EQ(files.read_at(created.value(), WebFileBytes::BLOCK_BYTES - 5, middle).value(),
            middle.size());
  EXPECT_EQ(middle, written.substr(WebFileBytes::BLOCK_BYTES - 5, middle.size()));
  // Cut back inside the second block, then grown again by zeros up to the appends.
  folder.find("SQUASH")->bytes.resize(WebFileBytes::BLOCK_BYTES + 3);
  EXPECT_TRUE(files.cut(created.value()).ok());
  const std::string after = all_bytes(*folder.find("SQUASH"));
  ASSERT_EQ(after.size(), written.size());
  EXPECT_EQ(after.substr(0, WebFileBytes::BLOCK_BYTES + 3),
            written.substr(0, WebFileBytes::BLOCK_BYTES + 3));
  EXPECT_EQ(after.substr(WebFileBytes::BLOCK_BYTES + 3),
            std::string(written.size() - WebFileBytes::BLOCK_BYTES - 3, '\0'));
}

}  // namespace
}  // namespace squash::platform
