#include "platform/windows/windows_file_system.hpp"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/windows/windows_host_errors.hpp"

namespace squash::platform {
namespace {

// Every open shares the file with every other: no sharing restriction.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The lock on SQUASH is one byte far past any length the file reaches: Windows locks
// are mandatory for the bytes they cover, and this one covers none that is read or
// written, so it only keeps a second run out.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;
constexpr DWORD LOCK_OFFSET_LOW = 0;
constexpr DWORD LOCK_LENGTH = 1;

// Devices have no file index; they are told apart from every disk file by this volume.
constexpr std::uint64_t DEVICE_VOLUME = std::numeric_limits<std::uint64_t>::max();

constexpr int BITS_PER_DWORD = 32;

DWORD access_rights(Access access) {
  switch (access) {
    case Access::read_write:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::write_only:
      return GENERIC_WRITE;
    case Access::read_only:
      return GENERIC_READ;
  }
  return GENERIC_READ;
}

template <class T>
Result<T> failed(Status status) {
  return Result<T>{T{}, status};
}

template <class T>
Result<T> host_failed(SeamCall call) {
  return failed<T>(status_from_win32_error(::GetLastError(), call));
}

template <class T>
Result<T> not_open() {
  return failed<T>(Status::refusal(ErrorCode::invalid_handle));
}

template <class T>
Result<T> bad_name() {
  return failed<T>(Status::refusal(ErrorCode::path_not_found, win32_words(ERROR_INVALID_NAME)));
}

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << BITS_PER_DWORD) | low;
}

// Why a name that is neither a disk file nor a character device is refused.
constexpr const char* NO_FILE_WORDS = "it is no file to read or write (a pipe or a directory)";

// Opens `name` as it stands, following links; INVALID_HANDLE_VALUE with the last error
// set when it cannot. `flags` 0 opens files only; FILE_FLAG_BACKUP_SEMANTICS opens
// directories too, for a look at what the name is.
HANDLE open_name(const std::wstring& name, DWORD rights, DWORD disposition, DWORD flags) {
  return ::CreateFileW(name.c_str(), rights, SHARE_ALL, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

Result<FileId> id_of_handle(HANDLE file) {
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    return Result<FileId>{FileId{DEVICE_VOLUME, reinterpret_cast<std::uintptr_t>(file)}, {}};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(file, &info) != 0) {
    return Result<FileId>{
        FileId{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow)}, {}};
  }
  // Some handles refuse that look (a redirection under wine): the file's id by the newer
  // call, on the volume it tells, or the current directory's where it tells none (wine
  // tells none there).
  const DWORD refusal = ::GetLastError();
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id) == 0) {
    ::SetLastError(refusal);
    return host_failed<FileId>(SeamCall::file_id);
  }
  // The 128-bit id's low half is the index the older call tells (its high half is 0 on
  // NTFS): folded so, the two calls name a file alike.
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, id.FileId.Identifier, sizeof low);
  std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
  const std::uint64_t index = low ^ high;
  std::uint64_t volume = id.VolumeSerialNumber;
  DWORD here = 0;
  if (volume == 0 &&
      ::GetVolumeInformationW(nullptr, nullptr, 0, &here, nullptr, nullptr, nullptr, 0) != 0) {
    volume = here;
  }
  return Result<FileId>{FileId{volume, index}, {}};
}

}  // namespace

HANDLE WindowsFileSystem::host_handle(Handle handle) const {
  auto it = open_files_.find(handle);
  return it == open_files_.end() ? INVALID_HANDLE_VALUE : it->second.get();
}

Result<Handle> WindowsFileSystem::adopt(UniqueHandle file) {
  const DWORD type = ::GetFileType(file.get());
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
    return failed<Handle>(Status::refusal(ErrorCode::access_denied, NO_FILE_WORDS));
  }
  return keep(std::move(file));
}

Result<Handle> WindowsFileSystem::keep(UniqueHandle file) {
  const Handle handle = next_handle_;
  try {
    open_files_.emplace(handle, std::move(file));
  } catch (const std::bad_alloc&) {
    // No memory to keep the file by: the open is refused, and the file closed again.
    return failed<Handle>(
        Status::refusal(ErrorCode::insufficient_memory, "no memory is left to keep it open"));
  }
  ++next_handle_;
  return Result<Handle>{handle, {}};
}

Result<Handle> WindowsFileSystem::open_existing(std::string_view name, Access access) {
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    return bad_name<Handle>();
  }
  // A directory is refused by the open itself, with access denied.
  UniqueHandle file(open_name(*wide, access_rights(access), OPEN_EXISTING, 0));
  if (!file) {
    return host_failed<Handle>(SeamCall::open_existing);
  }
  return adopt(std::move(file));
}

Result<Handle> WindowsFileSystem::create(std::string_view name) {
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    return bad_name<Handle>();
  }
  const DWORD rights = GENERIC_READ | GENERIC_WRITE;
  UniqueHandle file(open_name(*wide, rights, CREATE_NEW, 0));
  if (!file && ::GetLastError() == ERROR_FILE_EXISTS) {
    // It appeared since it was found missing: opened as it stands, never emptied.
    file = UniqueHandle(open_name(*wide, rights, OPEN_EXISTING, 0));
  }
  if (!file) {
    return host_failed<Handle>(SeamCall::create);
  }
  return adopt(std::move(file));
}

Result<FileKind> WindowsFileSystem::kind(Handle handle) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return not_open<FileKind>();
  }
  const FileKind found =
      ::GetFileType(file) == FILE_TYPE_DISK ? FileKind::disk_file : FileKind::character_device;
  return Result<FileKind>{found, {}};
}

Result<Handle> WindowsFileSystem::open_inherited(int number) {
  // Windows hands a program its three standard handles and no numbered others.
  const HANDLE output =
      number == STANDARD_OUTPUT ? ::GetStdHandle(STD_OUTPUT_HANDLE) : INVALID_HANDLE_VALUE;
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (output == nullptr || output == INVALID_HANDLE_VALUE) {
    return failed<Handle>(
        Status::refusal(ErrorCode::invalid_handle, win32_words(ERROR_INVALID_HANDLE)));
  }
  const HANDLE self = ::GetCurrentProcess();
  if (::DuplicateHandle(self, output, self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0) {
    return host_failed<Handle>(SeamCall::open_inherited);
  }
  // A pipe is a stream like a device: standard output is taken whatever it is.
  return keep(UniqueHandle(copy));
}

Result<Handle> WindowsFileSystem::open_fifo(std::string_view /*name*/) {
  // A Windows path never names a FIFO: a named pipe is opened as any file is.
  return failed<Handle>(Status::refusal(ErrorCode::access_denied, "it is no FIFO"));
}

Result<FileId> WindowsFileSystem::file_id_of(std::string_view name) {
  const std::optional<std::wstring> wide = wide_name(name);
  if (!wide) {
    return bad_name<FileId>();
  }
  const UniqueHandle file(open_name(*wide, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!file) {
    return host_failed<FileId>(SeamCall::file_id_of);
  }
  return id_of_handle(file.get());
}

Result<FileId> WindowsFileSystem::file_id(Handle handle) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return not_open<FileId>();
  }
  return id_of_handle(file);
}

Status WindowsFileSystem::list_names(NameVisitor& visitor) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    return status_from_win32_error(::GetLastError(), SeamCall::list_names);
  }
  Status answer{};
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") {
      // The search tells no file's index: which file an entry is takes a look at it.
      visitor.visit(narrow_name(name), std::nullopt);
    }
  } while (::FindNextFileW(search, &found) != 0);
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    answer = status_from_win32_error(error, SeamCall::list_names);
  }
  ::FindClose(search);
  return answer;
}

std::optional<FileId> WindowsFileSystem::standard_error_id() {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE || ::GetFileType(error) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  const Result<FileId> id = id_of_handle(error);
  if (!id.status.ok()) {
    return std::nullopt;
  }
  return id.value();
}

Status WindowsFileSystem::lock(Handle handle) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  OVERLAPPED at{};
  at.Offset = LOCK_OFFSET_LOW;
  at.OffsetHigh = LOCK_OFFSET_HIGH;
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, LOCK_LENGTH, 0,
                   &at) == 0) {
    return status_from_win32_error(::GetLastError(), SeamCall::lock);
  }
  return {};
}

Result<std::int64_t> WindowsFileSystem::length(Handle handle) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return not_open<std::int64_t>();
  }
  LARGE_INTEGER length{};
  if (::GetFileType(file) == FILE_TYPE_DISK) {
    if (::GetFileSizeEx(file, &length) == 0) {
      return host_failed<std::int64_t>(SeamCall::length);
    }
    return Result<std::int64_t>{length.QuadPart, {}};
  }
  // A device answers for its own end, or refuses to have one.
  if (::SetFilePointerEx(file, LARGE_INTEGER{}, &length, FILE_END) == 0) {
    return host_failed<std::int64_t>(SeamCall::length);
  }
  return Result<std::int64_t>{length.QuadPart, {}};
}

Result<std::size_t> WindowsFileSystem::read_at(Handle handle, std::int64_t position,
                                               std::span<char> into) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return not_open<std::size_t>();
  }
  std::size_t total = 0;
  // A device or a pipe gives what it has; a disk file all that was asked, up to its end.
  while (total < into.size()) {
    const DWORD ask = static_cast<DWORD>(
        std::min<std::size_t>(into.size() - total, std::numeric_limits<DWORD>::max()));
    // The place rides with the read; a device has none and takes no notice of it.
    const auto at = static_cast<std::uint64_t>(position) + total;
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
    place.OffsetHigh = static_cast<DWORD>(at >> 32U);
    DWORD got = 0;
    if (::ReadFile(file, into.data() + total, ask, &got, &place) == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
        break;
      }
      return host_failed<std::size_t>(SeamCall::read_at);
    }
    total += got;
    if (got == 0 || ::GetFileType(file) != FILE_TYPE_DISK) {
      break;
    }
  }
  return Result<std::size_t>{total, {}};
}

Result<std::size_t> WindowsFileSystem::append(Handle handle, std::span<const char> bytes) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return not_open<std::size_t>();
  }
  // The handle's file pointer is where the bytes go: 0 at an open by name, where
  // standard output stands for it.
  std::size_t total = 0;
  while (total < bytes.size()) {
    const DWORD ask = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - total, std::numeric_limits<DWORD>::max()));
    DWORD put = 0;
    if (::WriteFile(file, bytes.data() + total, ask, &put, nullptr) == 0) {
      const DWORD error = ::GetLastError();
      if (is_win32_disk_full(error)) {
        // A full disk is a count short of the request, never a refusal.
        return Result<std::size_t>{total + put, {}};
      }
      return host_failed<std::size_t>(SeamCall::append);
    }
    if (put == 0) {
      break;  // a device that takes nothing is full
    }
    total += put;
  }
  return Result<std::size_t>{total, {}};
}

Status WindowsFileSystem::cut(Handle handle) {
  const HANDLE file = host_handle(handle);
  if (file == INVALID_HANDLE_VALUE) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // The appends have reached the handle's file pointer.
  if (::SetEndOfFile(file) == 0) {
    return status_from_win32_error(::GetLastError(), SeamCall::cut);
  }
  return {};
}

Status WindowsFileSystem::close(Handle handle) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  const HANDLE file = it->second.release();
  open_files_.erase(it);
  if (::CloseHandle(file) == 0) {
    return status_from_win32_error(::GetLastError(), SeamCall::close);
  }
  return {};
}

}  // namespace squash::platform
