#pragma once
// The file seam on the folder of a web page (WebFolder): the user's picked files read
// through the page, the files the run makes kept in memory. No lock is held by anyone but
// the run, nothing waits, and no hints are offered: nothing is read ahead (the page reads
// a picked file when asked), and a made file needs no room set aside (it grows by blocks).

#include <map>
#include <string>

#include "platform/file_system.hpp"
#include "platform/web/web_folder.hpp"

namespace squash::platform {

class WebFileSystem final : public FileSystem {
 public:
  explicit WebFileSystem(WebFolder& folder) : folder_(folder) {}

  Result<Handle> open_existing(std::string_view name, Access access) override;
  Result<Handle> create(std::string_view name) override;
  Result<FileKind> kind(Handle handle) override;
  // Standard output: the page itself, a stream that takes every byte as it comes (the
  // page keeps them as SQUASH, out of the run's memory), or the file of the folder the
  // page names for it. Nothing else was handed over.
  Result<Handle> open_inherited(int number) override;
  // The folder holds no FIFO: refused.
  Result<Handle> open_fifo(std::string_view name) override;
  Result<FileId> file_id_of(std::string_view name) override;
  Result<FileId> file_id(Handle handle) override;
  Status list_names(NameVisitor& visitor) override;
  std::optional<FileId> standard_error_id() override;
  Status lock(Handle handle) override;
  Result<std::int64_t> length(Handle handle) override;
  Result<std::size_t> read_at(Handle handle, std::int64_t position, std::span<char> into) override;
  Result<std::size_t> append(Handle handle, std::span<const char> bytes) override;
  Status cut(Handle handle) override;
  Status close(Handle handle) override;

 private:
  struct OpenFile {
    std::string name;
    Access access;
    std::int64_t appends_at = 0;  // where the next append writes
    bool page_stream = false;     // standard output to the page: no entry of the folder
  };
  // The open file and its entry; nulls for a handle not open, or whose entry has gone.
  struct Found {
    OpenFile* open = nullptr;
    WebFile* file = nullptr;
  };
  Found find(Handle handle);
  // The open page stream `handle` is; null when it is none.
  OpenFile* page_stream(Handle handle);
  Result<Handle> open_as(std::string name, Access access);

  WebFolder& folder_;
  std::map<Handle, OpenFile> open_;
  std::map<std::string, Handle, std::less<>> locks_;  // name -> the handle holding its lock
  Handle next_handle_ = 3;
};

}  // namespace squash::platform
