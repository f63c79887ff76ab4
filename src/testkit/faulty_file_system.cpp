/*
 * Puts a layer over an inner file system in which a test can make calls fail. Each faultable call
 * first goes through begin_call, which numbers it, shows it to the test's hook and looks for a
 * fault; with none, the call goes on to the inner file system unchanged. Opens that succeed store
 * the name under the new handle, so that later calls, which carry only a handle, can still be
 * matched by name until close forgets it. Hints skip begin_call, so they neither shift the call
 * numbers nor reach the hook.
 */
#include "testkit/faulty_file_system.hpp"

#include <algorithm>

namespace squash::testkit {
namespace {

// An unset field matches anything, so an empty match strikes every call. The index counts calls of
// all kinds: index 2 with call append strikes only if the third call overall is an append.
bool matches(const FaultMatch& match, const CallRecord& record) {
  return (!match.index || *match.index == record.index) &&
         (!match.call || *match.call == record.call) && (!match.name || *match.name == record.name);
}

// An accept_part fault that matches another kind of call is passed over without being counted as
// fired, and a later fault in the list may still strike.
bool applies(const Fault& fault, Call call) {
  return fault.effect != Fault::Effect::accept_part || call == Call::append;
}

// Only refuse and device_error arrive here: applies() keeps accept_part to appends, and append()
// deals with it before asking for a status.
Status struck_status(const Fault& fault) {
  if (fault.effect == Fault::Effect::device_error) {
    return Status::device_fault(fault.device);
  }
  // The host's words come with a refusal for want of access, as they do on every host.
  Status refused =
      Status::refusal(fault.code, fault.for_want_of_access ? "Permission denied" : nullptr);
  refused.for_want_of_access = fault.for_want_of_access;
  return refused;
}

template <class T>
Result<T> struck(const Fault& fault) {
  return Result<T>{T{}, struck_status(fault)};
}

}  // namespace

// Gives the name used at the open, or an empty one for a handle that was closed or not opened
// through this wrapper; a fault set on a file's name then misses the call.
std::string FaultyFileSystem::name_of(Handle handle) const {
  auto it = names_.find(handle);
  return it == names_.end() ? std::string() : it->second;
}

const Fault* FaultyFileSystem::begin_call(CallRecord record) {
  // Callers pass 0 as a placeholder. Struck calls take a number too.
  record.index = calls_++;
  const Call call = record.call;
  // Runs before the search, so a fault the hook adds can strike this very call.
  if (on_call) {
    on_call(record);
  }
  for (const Fault& fault : faults_) {
    if (matches(fault.match, record) && applies(fault, call)) {
      ++fired_;
      // Points into faults_, so it holds only until the next add(). The fault stays in the list
      // and strikes again on the next match.
      return &fault;
    }
  }
  return nullptr;
}

Result<Handle> FaultyFileSystem::open_existing(std::string_view name, Access access) {
  const std::string key(name);
  if (const Fault* fault = begin_call({0, Call::open_existing, key, 0})) {
    return struck<Handle>(*fault);
  }
  auto result = inner_.open_existing(name, access);
  if (result.status.ok()) {
    names_[result.value()] = key;
  }
  return result;
}

Result<Handle> FaultyFileSystem::create(std::string_view name) {
  const std::string key(name);
  if (const Fault* fault = begin_call({0, Call::create, key, 0})) {
    return struck<Handle>(*fault);
  }
  auto result = inner_.create(name);
  if (result.status.ok()) {
    names_[result.value()] = key;
  }
  return result;
}

Status FaultyFileSystem::list_names(NameVisitor& visitor) {
  if (const Fault* fault = begin_call({0, Call::list_names, ".", 0})) {
    return struck_status(*fault);
  }
  return inner_.list_names(visitor);
}

Result<Handle> FaultyFileSystem::open_inherited(int number) {
  // Standard output is named "-", as on the command line; another number as "fd N".
  const std::string key =
      number == platform::STANDARD_OUTPUT ? "-" : "fd " + std::to_string(number);
  if (const Fault* fault = begin_call({0, Call::open_inherited, key, 0})) {
    return struck<Handle>(*fault);
  }
  auto result = inner_.open_inherited(number);
  if (result.status.ok()) {
    names_[result.value()] = key;
  }
  return result;
}

Result<Handle> FaultyFileSystem::open_fifo(std::string_view name) {
  const std::string key(name);
  if (const Fault* fault = begin_call({0, Call::open_fifo, key, 0})) {
    return struck<Handle>(*fault);
  }
  auto result = inner_.open_fifo(name);
  if (result.status.ok()) {
    names_[result.value()] = key;
  }
  return result;
}

Result<FileKind> FaultyFileSystem::kind(Handle handle) {
  if (const Fault* fault = begin_call({0, Call::kind, name_of(handle), 0})) {
    return struck<FileKind>(*fault);
  }
  return inner_.kind(handle);
}

Result<FileId> FaultyFileSystem::file_id_of(std::string_view name) {
  if (const Fault* fault = begin_call({0, Call::file_id_of, std::string(name), 0})) {
    return struck<FileId>(*fault);
  }
  return inner_.file_id_of(name);
}

Result<FileId> FaultyFileSystem::file_id(Handle handle) {
  if (const Fault* fault = begin_call({0, Call::file_id, name_of(handle), 0})) {
    return struck<FileId>(*fault);
  }
  return inner_.file_id(handle);
}

Status FaultyFileSystem::lock(Handle handle) {
  if (const Fault* fault = begin_call({0, Call::lock, name_of(handle), 0})) {
    return struck_status(*fault);
  }
  return inner_.lock(handle);
}

Result<std::int64_t> FaultyFileSystem::length(Handle handle) {
  if (const Fault* fault = begin_call({0, Call::length, name_of(handle), 0})) {
    return struck<std::int64_t>(*fault);
  }
  return inner_.length(handle);
}

Result<std::size_t> FaultyFileSystem::read_at(Handle handle, std::int64_t position,
                                              std::span<char> into) {
  if (const Fault* fault = begin_call({0, Call::read_at, name_of(handle), into.size(), position})) {
    return struck<std::size_t>(*fault);
  }
  return inner_.read_at(handle, position, into);
}

Result<std::size_t> FaultyFileSystem::append(Handle handle, std::span<const char> bytes) {
  const Fault* fault = begin_call({0, Call::append, name_of(handle), bytes.size()});
  if (!fault) {
    return inner_.append(handle, bytes);
  }
  if (fault->effect != Fault::Effect::accept_part) {
    return struck<std::size_t>(*fault);
  }
  // The cap keeps first() within the span: with accepted 3, an append of 10 bytes passes on 3, and
  // one of 2 bytes passes on both, though the fault still counts as fired.
  return inner_.append(handle, bytes.first(std::min(fault->accepted, bytes.size())));
}

Status FaultyFileSystem::cut(Handle handle) {
  if (const Fault* fault = begin_call({0, Call::cut, name_of(handle), 0})) {
    return struck_status(*fault);
  }
  return inner_.cut(handle);
}

void FaultyFileSystem::reserve(Handle handle, std::int64_t bytes) {
  if (platform::FileHints* hints = platform::hints_of(inner_)) {
    hints->reserve(handle, bytes);
  }
}

std::int64_t FaultyFileSystem::stored_bytes(Handle handle) {
  platform::FileHints* hints = platform::hints_of(inner_);
  return hints != nullptr ? hints->stored_bytes(handle) : 0;
}

void FaultyFileSystem::read_ahead(std::string_view name) {
  if (platform::FileHints* hints = platform::hints_of(inner_)) {
    hints->read_ahead(name);
  }
}

bool FaultyFileSystem::known_cached(std::string_view name) {
  platform::FileHints* hints = platform::hints_of(inner_);
  return hints != nullptr && hints->known_cached(name);
}

Status FaultyFileSystem::close(Handle handle) {
  // Must come before the erase, which loses the name the fault is matched by.
  const Fault* fault = begin_call({0, Call::close, name_of(handle), 0});
  names_.erase(handle);
  const Status status = inner_.close(handle);
  // A fault's status replaces whatever the inner close answered.
  return fault ? struck_status(*fault) : status;
}

}  // namespace squash::testkit
