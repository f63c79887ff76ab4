#pragma once
// A file system for tests that passes every call to another one, counts the calls, and
// fails the calls a test chooses: refused with any code, met by any device error, or a
// write accepted only in part. It counts the faults it fired, so that a test can prove
// its fault struck.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.hpp"
#include "platform/seam_call.hpp"
#include "testkit/seam.hpp"

namespace squash::testkit {

// The calls a fault can strike: every member of the seam that can be refused.
using Call = platform::SeamCall;

// One call as the wrapper sees it before passing it on.
struct CallRecord {
  std::size_t index;  // 0 for the first call through the wrapper
  Call call;
  std::string name;  // the file named, or the one the handle was opened on
  std::size_t size;  // bytes asked for by a read or an append, else 0
  // For a read: where it reads from.
  std::int64_t position = 0;
};

// Which calls a fault strikes: every call that matches all the fields that are set.
struct FaultMatch {
  std::optional<std::size_t> index = std::nullopt;
  std::optional<Call> call = std::nullopt;
  std::optional<std::string> name = std::nullopt;
};

struct Fault {
  enum class Effect : std::uint8_t { refuse, device_error, accept_part };

  FaultMatch match;
  Effect effect = Effect::refuse;
  ErrorCode code = ErrorCode::access_denied;          // for refuse
  DeviceError device = DeviceError::general_failure;  // for device_error
  std::size_t accepted = 0;                           // for accept_part: bytes let through
  // For refuse: the host told the refusal as one for want of access, or of a file system
  // that may not be written.
  bool for_want_of_access = false;

  static Fault refuse(FaultMatch m, ErrorCode c) { return {std::move(m), Effect::refuse, c}; }
  static Fault device_fault(FaultMatch m, DeviceError d) {
    return {std::move(m), Effect::device_error, ErrorCode::access_denied, d};
  }
  static Fault accept_part(FaultMatch m, std::size_t bytes) {
    return {std::move(m), Effect::accept_part, ErrorCode::access_denied,
            DeviceError::general_failure, bytes};
  }
};

class FaultyFileSystem final : public FileSystem, public platform::FileHints {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // Adds a fault; every fault that matches a call is checked in the order added, and the
  // first that applies strikes. A refusal or device error stops the call from being made
  // (a close is still made: a handle is released whatever close answers); accept_part
  // strikes appends only, passing on the first `accepted` bytes.
  void add(Fault fault) { faults_.push_back(std::move(fault)); }

  // Called before every call is passed on (or struck).
  std::function<void(const CallRecord&)> on_call;

  std::size_t calls() const { return calls_; }
  std::size_t faults_fired() const { return fired_; }

  Result<Handle> open_existing(std::string_view name, Access access) override;
  Result<Handle> create(std::string_view name) override;
  Result<FileKind> kind(Handle handle) override;
  Result<FileId> file_id_of(std::string_view name) override;
  // Passed on, never failed: it is no call that can refuse.
  std::optional<FileId> standard_error_id() override { return inner_.standard_error_id(); }
  // A struck listing hands no name.
  Status list_names(NameVisitor& visitor) override;
  Result<Handle> open_inherited(int number) override;
  Result<Handle> open_fifo(std::string_view name) override;
  Result<FileId> file_id(Handle handle) override;
  Status lock(Handle handle) override;
  Result<std::int64_t> length(Handle handle) override;
  Result<std::size_t> read_at(Handle handle, std::int64_t position, std::span<char> into) override;
  Result<std::size_t> append(Handle handle, std::span<const char> bytes) override;
  Status cut(Handle handle) override;
  Status close(Handle handle) override;
  // The inner file system's hints, passed on where it has them: they answer nothing that
  // could be struck.
  void reserve(Handle handle, std::int64_t bytes) override;
  void read_ahead(std::string_view name) override;
  bool known_cached(std::string_view name) override;
  std::int64_t stored_bytes(Handle handle) override;

 private:
  // Records the call and gives the fault that strikes it, if any.
  const Fault* begin_call(CallRecord record);
  std::string name_of(Handle handle) const;

  FileSystem& inner_;
  std::vector<Fault> faults_;
  std::map<Handle, std::string> names_;
  std::size_t calls_ = 0;
  std::size_t fired_ = 0;
};

}  // namespace squash::testkit
