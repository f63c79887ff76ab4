/*
 * Keeps a table from handle to open file, and looks the file's entry up in the folder by name at
 * each call, so a handle holds no pointer to it. The page's standard output is an open file with
 * an empty name; calls that take a handle test for it with page_stream() before find() goes to the
 * folder. Reads take a position from the caller, while append() and cut() work at the handle's own
 * appends_at. Locks are kept by name and end when the holding handle is closed.
 */
#include "platform/web/web_file_system.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/web/web_page.hpp"

namespace squash::platform {
namespace {

// The one device of the folder, and the folder's own number on it (its files' start at 1).
constexpr std::uint64_t FOLDER_DEVICE = 1;
// Stays apart from every entry, as their numbers count up from 1.
constexpr std::uint64_t FOLDER_ITSELF = 0;
constexpr std::string_view CURRENT_FOLDER = ".";
// The number of standard output to the page, which is no file of the folder.
constexpr std::uint64_t PAGE_STREAM_NUMBER = std::numeric_limits<std::uint64_t>::max();
// The page's stream for standard output.
constexpr int PAGE_OUTPUT_STREAM = 1;

// What the page answers for a picked file it could not read.
constexpr int PAGE_READ_FAILED = -1;
constexpr const char* PAGE_READ_WORDS =
    "the browser could not read the file (changed or moved since it was picked)";

// The value beside a refusal is only a default, so the status must be tested first: a refused
// length carries 0, just as an empty file does.
template <class T>
Result<T> refused(ErrorCode code) {
  return Result<T>{T{}, Status::refusal(code)};
}

bool reads(Access access) {
  return access != Access::write_only;
}
bool writes(Access access) {
  return access != Access::read_only;
}

// A picked file's `bytes` stay empty, so their size would give 0 for it.
std::int64_t length_of(const WebFile& file) {
  return file.picked ? file.picked_length : static_cast<std::int64_t>(file.bytes.size());
}

}  // namespace

WebFileSystem::Found WebFileSystem::find(Handle handle) {
  const auto open = open_.find(handle);
  if (open == open_.end()) {
    return {};
  }
  // `file` can be null while `open` is not, so callers test `file`, which covers both cases.
  return {&open->second, folder_.find(open->second.name)};
}

WebFileSystem::OpenFile* WebFileSystem::page_stream(Handle handle) {
  const auto open = open_.find(handle);
  return open != open_.end() && open->second.page_stream ? &open->second : nullptr;
}

// Handles count up and are not used again, so a closed one is refused instead of reaching a file
// opened later.
Result<Handle> WebFileSystem::open_as(std::string name, Access access) {
  const Handle handle = next_handle_++;
  open_.emplace(handle, OpenFile{std::move(name), access});
  return Result<Handle>{handle, {}};
}

Result<Handle> WebFileSystem::open_existing(std::string_view name, Access access) {
  const WebFile* const file = folder_.find(name);
  if (file == nullptr) {
    return refused<Handle>(ErrorCode::file_not_found);
  }
  // A folder is never opened, and a picked file is the user's: read, never written.
  if (file->folder || (file->picked && writes(access))) {
    return refused<Handle>(ErrorCode::access_denied);
  }
  return open_as(std::string(name), access);
}

// An existing file keeps its bytes, but appends start at 0 and write over them; cut() then drops
// the rest. With 100 bytes there, an append of 30 leaves 100 until cut() makes it 30. A picked
// file or a folder under that name is refused by open_existing().
Result<Handle> WebFileSystem::create(std::string_view name) {
  if (folder_.find(name) == nullptr) {
    folder_.put(std::string(name), {});
    return open_as(std::string(name), Access::read_write);
  }
  return open_existing(name, Access::read_write);
}

Result<FileKind> WebFileSystem::kind(Handle handle) {
  if (page_stream(handle) != nullptr) {
    return Result<FileKind>{FileKind::character_device, {}};
  }
  if (find(handle).file == nullptr) {
    return refused<FileKind>(ErrorCode::invalid_handle);
  }
  return Result<FileKind>{FileKind::disk_file, {}};
}

Result<Handle> WebFileSystem::open_inherited(int number) {
  if (number != STANDARD_OUTPUT) {
    return refused<Handle>(ErrorCode::invalid_handle);
  }
  if (!folder_.standard_output_name) {
    const Handle handle = next_handle_++;
    open_.emplace(handle, OpenFile{{}, Access::write_only, 0, true});
    return Result<Handle>{handle, {}};
  }
  // The named entry must already be a file made in the folder; it is not created here.
  const WebFile* const file = folder_.find(*folder_.standard_output_name);
  if (file == nullptr || file->folder || file->picked) {
    return refused<Handle>(ErrorCode::invalid_handle);
  }
  const auto opened = open_as(*folder_.standard_output_name, Access::write_only);
  // Output goes on after what the file already holds, where open_as() alone would start at 0 and
  // overwrite it.
  open_.at(opened.value()).appends_at = length_of(*file);
  return opened;
}

Result<Handle> WebFileSystem::open_fifo(std::string_view /*name*/) {
  return refused<Handle>(ErrorCode::access_denied);
}

Result<FileId> WebFileSystem::file_id_of(std::string_view name) {
  if (name == CURRENT_FOLDER) {
    return Result<FileId>{FileId{FOLDER_DEVICE, FOLDER_ITSELF}, {}};
  }
  const WebFile* const file = folder_.find(name);
  if (file == nullptr) {
    return refused<FileId>(ErrorCode::file_not_found);
  }
  return Result<FileId>{FileId{FOLDER_DEVICE, file->number}, {}};
}

Result<FileId> WebFileSystem::file_id(Handle handle) {
  if (page_stream(handle) != nullptr) {
    return Result<FileId>{FileId{FOLDER_DEVICE, PAGE_STREAM_NUMBER}, {}};
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return refused<FileId>(ErrorCode::invalid_handle);
  }
  return Result<FileId>{FileId{FOLDER_DEVICE, found.file->number}, {}};
}

Status WebFileSystem::list_names(NameVisitor& visitor) {
  for (const auto& [name, file] : folder_.entries()) {
    // A folder inside is visited without an id, which tells the visitor that it is no file.
    visitor.visit(name, file.folder ? std::nullopt
                                    : std::optional<FileId>(FileId{FOLDER_DEVICE, file.number}));
  }
  return {};
}

std::optional<FileId> WebFileSystem::standard_error_id() {
  if (!folder_.standard_error_name) {
    return std::nullopt;
  }
  const auto found = file_id_of(*folder_.standard_error_name);
  // A name with no entry gives the same answer as no name at all.
  return found.status.ok() ? std::optional<FileId>(found.value()) : std::nullopt;
}

Status WebFileSystem::lock(Handle handle) {
  if (page_stream(handle) != nullptr) {
    return {};  // nobody else writes to the page
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // emplace() leaves an earlier holder in place and returns it. If handle 3 holds the name, 3 may
  // lock again, but handle 4 on the same name is refused until 3 is closed.
  const auto [held, taken] = locks_.emplace(found.open->name, handle);
  if (!taken && held->second != handle) {
    return Status::refusal(ErrorCode::lock_violation);
  }
  return {};
}

Result<std::int64_t> WebFileSystem::length(Handle handle) {
  if (page_stream(handle) != nullptr) {
    return Result<std::int64_t>{0, {}};  // a stream has no length
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return refused<std::int64_t>(ErrorCode::invalid_handle);
  }
  return Result<std::int64_t>{length_of(*found.file), {}};
}

Result<std::size_t> WebFileSystem::read_at(Handle handle, std::int64_t position,
                                           std::span<char> into) {
  if (page_stream(handle) != nullptr) {
    return refused<std::size_t>(ErrorCode::access_denied);  // written, never read
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return refused<std::size_t>(ErrorCode::invalid_handle);
  }
  if (!reads(found.open->access)) {
    return refused<std::size_t>(ErrorCode::access_denied);
  }
  const std::int64_t length = length_of(*found.file);
  // Clipped to what is left: at 4997 of 5000 bytes, a request for 100 becomes 3. At the end or
  // past it the count is 0, and the page is not asked.
  const std::size_t count = position >= length
                                ? 0
                                : static_cast<std::size_t>(std::min<std::int64_t>(
                                      static_cast<std::int64_t>(into.size()), length - position));
  if (count == 0) {
    return Result<std::size_t>{0, {}};
  }
  if (found.file->picked) {
    const int got =
        squash_page_read(*found.file->picked, static_cast<double>(position), count, into.data());
    // Tested before the cast below, which would turn -1 into a huge count.
    if (got == PAGE_READ_FAILED) {
      return Result<std::size_t>{0, Status::device_fault(DeviceError::read_fault, PAGE_READ_WORDS)};
    }
    return Result<std::size_t>{static_cast<std::size_t>(got), {}};
  }
  return Result<std::size_t>{
      found.file->bytes.read(static_cast<std::size_t>(position), into.first(count)), {}};
}

Result<std::size_t> WebFileSystem::append(Handle handle, std::span<const char> bytes) {
  if (page_stream(handle) != nullptr) {
    squash_page_text(PAGE_OUTPUT_STREAM, bytes.data(), bytes.size());
    return Result<std::size_t>{bytes.size(), {}};
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return refused<std::size_t>(ErrorCode::invalid_handle);
  }
  if (!writes(found.open->access)) {
    return refused<std::size_t>(ErrorCode::access_denied);
  }
  WebFileBytes& stored = found.file->bytes;
  // Each handle has its own place, which need not be the file's end.
  const auto position = static_cast<std::size_t>(found.open->appends_at);
  try {
    if (position > stored.size()) {
      stored.resize(position);  // the file got shorter meanwhile: zeros up to the appends
    }
    stored.write(position, bytes);
  } catch (const std::bad_alloc&) {
    // The page's memory is the folder's disk: when it is full, what fitted is taken.
    const std::size_t taken = stored.size() > position ? stored.size() - position : 0;
    found.open->appends_at += static_cast<std::int64_t>(taken);
    return Result<std::size_t>{taken, {}};
  }
  found.open->appends_at += static_cast<std::int64_t>(bytes.size());
  return Result<std::size_t>{bytes.size(), {}};
}

Status WebFileSystem::cut(Handle handle) {
  if (page_stream(handle) != nullptr) {
    return Status::refusal(ErrorCode::access_denied);  // a stream is never cut
  }
  const Found found = find(handle);
  if (found.file == nullptr) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  if (!writes(found.open->access)) {
    return Status::refusal(ErrorCode::access_denied);
  }
  try {
    // Cuts at the handle's append place, so a handle just opened by name empties the file. A file
    // shorter than that place grows to it, which is how memory can run out here.
    found.file->bytes.resize(static_cast<std::size_t>(found.open->appends_at));
  } catch (const std::bad_alloc&) {
    return Status::device_fault(DeviceError::write_fault);
  }
  return {};
}

Status WebFileSystem::close(Handle handle) {
  const auto open = open_.find(handle);
  if (open == open_.end()) {
    return Status::refusal(ErrorCode::invalid_handle);
  }
  // Releases the lock only if this handle holds it, so closing another handle on the same name
  // leaves it held. This comes before the erase below, which destroys the name it looks up.
  if (const auto held = locks_.find(open->second.name);
      held != locks_.end() && held->second == handle) {
    locks_.erase(held);
  }
  open_.erase(open);
  return {};
}

}  // namespace squash::platform
