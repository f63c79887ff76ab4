#include "platform/windows/windows_file_system.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/windows/windows_api.hpp"
#include "testkit/file_system_contract.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::platform {
namespace {

using namespace testkit;

// Points the standard output or error handle at a file, written from its end, and back
// at what it was at the end.
class WindowsStreamPointer {
 public:
  WindowsStreamPointer(StandardStream stream, const std::string& name)
      : stream_(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
        saved_(::GetStdHandle(stream_)) {
    std::fflush(nullptr);  // what the test printed before goes where it was going
    const std::wstring wide(name.begin(), name.end());
    file_ = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << name;
    if (file_ != INVALID_HANDLE_VALUE) {
      ::SetFilePointerEx(file_, LARGE_INTEGER{}, nullptr, FILE_END);
      ::SetStdHandle(stream_, file_);
    }
  }
  WindowsStreamPointer(const WindowsStreamPointer&) = delete;
  WindowsStreamPointer& operator=(const WindowsStreamPointer&) = delete;
  ~WindowsStreamPointer() {
    std::fflush(nullptr);
    ::SetStdHandle(stream_, saved_);
    if (file_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file_);
    }
  }

 private:
  DWORD stream_;
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

using WindowsSubject = HostSubject<WindowsFileSystem, WindowsStreamPointer>;
INSTANTIATE_TYPED_TEST_SUITE_P(Host, FileSystemContractTest, WindowsSubject);

class WindowsFileSystemTest : public HostFileSystemTest<WindowsFileSystem> {};

struct RefusedOpen {
  const char* what;
  const char* name;
  ErrorCode code;
};

// Each refusal with the platform code its run error comes from (the program's tests show
// the run errors themselves).
TEST_F(WindowsFileSystemTest, RefusedOpensKeepTheirCauseApart) {
  std::filesystem::create_directory("GENES");
  const RefusedOpen cases[] = {
      {"a missing file", "EXODU", ErrorCode::file_not_found},
      {"a missing path", "NOWHERE\\EXODU", ErrorCode::path_not_found},
      {"a directory", "GENES", ErrorCode::access_denied},
  };
  for (const RefusedOpen& c : cases) {
    for (Access access : {Access::read_write, Access::read_only}) {
      const auto opened = files.open_existing(c.name, access);
      EXPECT_TRUE(opened.status.refused) << c.what;
      EXPECT_EQ(opened.status.code, c.code) << c.what;
      EXPECT_NE(opened.status.words, nullptr) << c.what;
    }
  }
  EXPECT_FALSE(std::filesystem::exists("EXODU"));
}

// A second open, in this process as in another, finds the file locked; the lock covers
// no byte that is read or written, so the holder's own reads and writes go on.
TEST_F(WindowsFileSystemTest, TheLockKeepsASecondOpenOutAndNothingElse) {
  write_file("SQUASH", "old text");
  const Handle first = open("SQUASH", Access::read_write);
  ASSERT_TRUE(files.lock(first).ok());
  const Handle second = open("SQUASH", Access::read_write);
  const Status refused = files.lock(second);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.code, ErrorCode::lock_violation);
  EXPECT_EQ(read_all(second, 3), "old");
  const std::string text = "new";
  EXPECT_TRUE(files.cut(first).ok());
  EXPECT_EQ(files.append(first, text).value(), 3U);
  EXPECT_TRUE(files.close(first).ok());
  EXPECT_TRUE(files.lock(second).ok());
  EXPECT_TRUE(files.close(second).ok());
  EXPECT_EQ(read_file("SQUASH"), "new");
}

// Two names of one file give one identity; two files never do, nor a file and a device.
TEST_F(WindowsFileSystemTest, IdentityByVolumeAndFileIndex) {
  write_file("GENES", "a");
  write_file("EXODU", "b");
  const Handle genes = open("GENES", Access::read_only);
  const FileId by_name = files.file_id_of("GENES").value();
  EXPECT_EQ(files.file_id(genes).value(), by_name);
  EXPECT_EQ(files.file_id_of(dir.path().string() + "\\GENES").value(), by_name);
  EXPECT_FALSE(files.file_id_of("EXODU").value() == by_name);
  const Handle nothing = open("NUL", Access::read_write);
  EXPECT_FALSE(files.file_id(nothing).value() == by_name);
  EXPECT_EQ(files.file_id_of("LEVIT").status.code, ErrorCode::file_not_found);
}

TEST_F(WindowsFileSystemTest, DevicesAreCharacterDevicesWithNoLength) {
  const Handle nothing = open("NUL", Access::read_write);
  EXPECT_EQ(files.kind(nothing).value(), FileKind::character_device);
  EXPECT_EQ(read_all(nothing, 80), "");
  const std::string text = "taken and gone";
  EXPECT_EQ(files.append(nothing, text).value(), text.size());
  EXPECT_EQ(files.length(nothing).value(), 0);
  write_file("GENES", "a");
  EXPECT_EQ(files.kind(open("GENES", Access::read_only)).value(), FileKind::disk_file);
}

TEST_F(WindowsFileSystemTest, ListsEveryNameOnceWithoutTheDots) {
  struct Names final : NameVisitor {
    void visit(std::string_view name, std::optional<FileId> /*id*/) override {
      seen += std::string(name) + ",";
    }
    std::string seen;
  } names;
  write_file("GENES", "");
  std::filesystem::create_directory("SUB");
  EXPECT_TRUE(files.list_names(names).ok());
  EXPECT_TRUE(names.seen == "GENES,SUB," || names.seen == "SUB,GENES,") << names.seen;
}

TEST_F(WindowsFileSystemTest, AClosedHandleIsNoLongerValid) {
  write_file("GENES", "a");
  const Handle handle = open("GENES", Access::read_only);
  EXPECT_TRUE(files.close(handle).ok());
  EXPECT_EQ(files.close(handle).code, ErrorCode::invalid_handle);
  EXPECT_EQ(files.length(handle).status.code, ErrorCode::invalid_handle);
}

}  // namespace
}  // namespace squash::platform
