#pragma once
// The one seam between the system and the host's file calls. Start-up owns the
// implementation and hands it down; nothing else in the system touches the host's files.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace squash::platform {

// Names one open file; meaningful only to the FileSystem that gave it out.
using Handle = int;

enum class Access : std::uint8_t { read_write, write_only, read_only };
enum class FileKind : std::uint8_t { disk_file, character_device };

// The number under which a program is handed its standard output open, on every host.
inline constexpr int STANDARD_OUTPUT = 1;

// The platform's code for a refused call, in the platform's own numbering.
// Any value 0..255 may arrive; these are the ones the host layer gives.
enum class ErrorCode : std::uint8_t {
  no_error_reported = 0x00,
  file_not_found = 0x02,
  path_not_found = 0x03,
  too_many_open_files = 0x04,
  access_denied = 0x05,
  invalid_handle = 0x06,
  insufficient_memory = 0x08,
  invalid_drive = 0x0F,
  not_same_device = 0x11,
  write_protected = 0x13,
  drive_not_ready = 0x15,
  general_failure = 0x1F,
  sharing_violation = 0x20,
  lock_violation = 0x21,
  unlisted = 0x22,  // a host condition that no other code names
};

// The code a device reports while a call is under way (0..15).
enum class DeviceError : std::uint8_t {
  write_protected = 0,
  unknown_unit = 1,
  drive_not_ready = 2,
  unknown_command = 3,
  data_error = 4,
  bad_request_length = 5,
  seek_error = 6,
  unknown_medium = 7,
  sector_not_found = 8,
  out_of_paper = 9,
  write_fault = 10,
  read_fault = 11,
  general_failure = 12,
  sharing_violation = 13,
  lock_violation = 14,
  invalid_disk_change = 15,
};

// How one call went. A device error reported during the call outranks whatever
// the call itself answered; `refused` with `code` is the call's own answer.
struct [[nodiscard]] Status {
  bool refused = false;
  ErrorCode code = ErrorCode::no_error_reported;
  std::optional<DeviceError> device;
  // The host's own words for what went wrong ("Permission denied"), taken with the code;
  // null where the host said nothing. Text of the process's whole life.
  const char* words = nullptr;
  // Set when the call met a stream whose reader has gone (a broken pipe) where that ends
  // the process as the host's signal for it does, or where a break was asked already:
  // the run then ends as at a break by this signal, not with a run error.
  int ends_by_signal = 0;
  // The refusal was for want of access, or on a file system that may not be written:
  // the host said so in its own terms (EACCES, EPERM, EROFS; ERROR_ACCESS_DENIED,
  // ERROR_WRITE_PROTECT).
  bool for_want_of_access = false;

  bool ok() const { return !refused && !device; }
  // The call found no file of the name: the one refusal that leads to creating it.
  bool not_found() const { return refused && !device && code == ErrorCode::file_not_found; }
  static Status refusal(ErrorCode c, const char* words = nullptr) {
    return Status{true, c, std::nullopt, words};
  }
  static Status device_fault(DeviceError d, const char* words = nullptr) {
    return Status{false, ErrorCode::no_error_reported, d, words};
  }
};

// Which file a name or an open handle reaches: two names (or links) of one file give
// equal ids, two different files never do.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileId&, const FileId&) = default;
};

// A call's value, meaningful only when `status.ok()`.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value, Status answer) : value_(std::move(value)), status(answer) {}

  // The call's value. Reading it after a failure is a fault of the caller, stopped by an
  // assertion in a debug build.
  const T& value() const {
    assert(status.ok() && "the value of a failed call");
    return value_;
  }

 private:
  T value_;

 public:
  Status status;
};

// Takes the names of a directory's entries, one at a time.
class NameVisitor {
 public:
  // The entry `name`. `id` is which file it is, where the listing itself tells that of an
  // entry that is no symbolic link, with no look at the entry: nothing for a link, or
  // where the listing does not tell.
  virtual void visit(std::string_view name, std::optional<FileId> id) = 0;

 protected:
  ~NameVisitor() = default;
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens the existing file `name` (a bare name in the current directory, no NUL byte)
  // with `access` (its appends start at 0), with no lock and no sharing restriction.
  // Refuses with file_not_found exactly when no file of that name exists; refuses
  // anything that is neither a disk file nor a character device with access_denied,
  // without reading it or waiting on it. Never creates, empties or changes a file.
  virtual Result<Handle> open_existing(std::string_view name, Access access) = 0;

  // Creates `name` as an empty ordinary file in the current directory and opens it for
  // reading and writing (its appends start at 0). Never creates through a link: a name that is
  // a link to nothing is refused, and nothing is created. A file of that name that
  // appeared since it was found missing is opened as it stands: create never empties an
  // existing file.
  virtual Result<Handle> create(std::string_view name) = 0;

  // Tells whether the open file is a character device, or any other stream (a pipe),
  // rather than a disk file.
  virtual Result<FileKind> kind(Handle handle) = 0;

  // A handle of the process's open file `number` (STANDARD_OUTPUT for standard output),
  // handed to the program open by whoever started it (a shell's 3>FILE, a process
  // substitution), for writing where it stands: a file opened for appending goes on
  // appending. A pipe, a socket or a FIFO is a stream, as a character device is. Refuses
  // a number that is not open, and a file handed over for reading only.
  virtual Result<Handle> open_inherited(int number) = 0;

  // A handle of the FIFO `name`, opened for writing as a shell's redirection opens one:
  // the open waits until a program opens it for reading, and a break while it waits ends
  // the process by its signal. Refuses a name that is no FIFO, and a FIFO that another
  // user owns or could put another file in the place of (in a folder another user may
  // change), which is never opened.
  virtual Result<Handle> open_fifo(std::string_view name) = 0;

  // Which file `name` reaches, following symbolic links as an open follows them (a link
  // the host refuses to follow is refused here too, never looked through), without
  // opening it. Refuses with file_not_found when nothing is there (a link that leads
  // nowhere included).
  virtual Result<FileId> file_id_of(std::string_view name) = 0;

  // Which file the open handle is.
  virtual Result<FileId> file_id(Handle handle) = 0;

  // Hands `visitor` the name of every entry of the current directory but "." and "..",
  // a link's own name included, in no set order, reading the directory once, and asking
  // nothing of the entries themselves. Refuses
  // when the directory may not be read (a directory that may be entered only); the names
  // handed before a refusal stand.
  virtual Status list_names(NameVisitor& visitor) = 0;

  // Which disk file the process's standard error writes to; nothing when it is no disk
  // file (a terminal, a pipe, a device) or cannot be told. Never fails.
  virtual std::optional<FileId> standard_error_id() = 0;

  // Takes an exclusive advisory lock on the open file without waiting for it. Refuses
  // with lock_violation when another open of the file, in this process or another,
  // holds one. The lock lasts until the handle is closed.
  virtual Status lock(Handle handle) = 0;

  // The open file's length now: a disk file's bytes; what the host gives for a device.
  virtual Result<std::int64_t> length(Handle handle) = 0;

  // Reads up to into.size() bytes of the open file from `position` (0 or more) on; gives
  // the count, which is smaller than asked only at the end of the file (none from a
  // position at or past it). Reads at a place: reads of one handle may come in any
  // order. A handle that appends is not read (where a read leaves its appends is the
  // host's own).
  virtual Result<std::size_t> read_at(Handle handle, std::int64_t position,
                                      std::span<char> into) = 0;

  // Writes the bytes after those the handle wrote before: from 0 for a file opened or
  // created by name, from where it stands for standard output (a file opened for
  // appending goes on appending). Gives the count accepted, which is smaller than asked
  // only when the disk (or the device) is full, and moves past those. A full disk is
  // never a refusal: it is a count short of the request.
  virtual Result<std::size_t> append(Handle handle, std::span<const char> bytes) = 0;

  // Sets the open disk file's length to where its appends have reached (0 before the
  // first), cutting off what lies past it, or extending it with zero bytes where the file
  // got shorter meanwhile. A cut gives back the room reserved past it.
  virtual Status cut(Handle handle) = 0;

  // Closes the file. The handle is released whatever the answer, and never valid again.
  virtual Status close(Handle handle) = 0;
};

// What a host can do ahead of the run's own calls so that they find their work done; a
// host without such calls offers none, and the run is the same without them. Offered by
// the FileSystem object itself, beside its calls: hints_of finds it.
class FileHints {
 public:
  FileHints() = default;
  FileHints(const FileHints&) = delete;
  FileHints& operator=(const FileHints&) = delete;

  // Asks the host to set room aside for the open disk file to grow to `bytes`, without
  // changing its length, so that the appends to come find their blocks ready. A refusal
  // is no failure and is not told. A cut, or the close, gives back what lies past the
  // file's end.
  virtual void reserve(Handle handle, std::int64_t bytes) = 0;

  // How many of the open file's bytes it holds on disk: a sparse file's holes hold none.
  // Its length where the host cannot tell; asked after `length`, it costs the host
  // nothing more.
  virtual std::int64_t stored_bytes(Handle handle) = 0;

  // Asks the host to start reading the file `name` reaches into its cache, for a read
  // that is to come, while the process goes on; files asked for are read in the order
  // asked. A refusal is not told. It never costs a call of the file system its answer:
  // no open is refused for the descriptors it uses.
  virtual void read_ahead(std::string_view name) = 0;

  // Whether a read ahead has found the file `name` in the host's cache, so that its open
  // and reads will not wait on the medium. False where no read ahead has looked at it,
  // where it was read in from the medium, and where the host cannot tell; asking costs
  // the host no call.
  virtual bool known_cached(std::string_view name) = 0;

 protected:
  ~FileHints() = default;
};

// The hints `files` offers beside its calls; nothing where its host has none.
inline FileHints* hints_of(FileSystem& files) {
  return dynamic_cast<FileHints*>(&files);
}

}  // namespace squash::platform
