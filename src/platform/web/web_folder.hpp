#pragma once
// The folder a run in a web page converts: the files the user picked, which stay where the
// page holds them and are read from there a block at a time, and the files the run makes
// (SQUASH), held in the run's memory until the page takes them. The page fills it before
// the run; it lasts as long as the process.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/web/web_file_bytes.hpp"

namespace squash::platform {

struct WebFile {
  // The page's number for a file the user picked, read through the page; nothing for a
  // file made in the folder, whose bytes are `bytes`.
  std::optional<int> picked;
  // A picked file's length, as the page told it.
  std::int64_t picked_length = 0;
  WebFileBytes bytes;
  // A folder inside the folder: listed, never opened.
  bool folder = false;
  // Which file it is, for file ids: a number of its own, never 0.
  std::uint64_t number = 0;
};

class WebFolder {
 public:
  // Puts the user's file `entry_name`, `length` bytes long, that the page reads under
  // `page_number`; it replaces what was there. A picked file is read, never written.
  void pick(const std::string& entry_name, int page_number, std::int64_t length);
  // Puts a file made in the folder, holding `bytes`, under `entry_name`, replacing what was there.
  void put(const std::string& entry_name, std::string_view bytes);
  // Puts a folder under `entry_name`.
  void put_folder(const std::string& entry_name);
  // The entry `entry_name`; nothing when there is none.
  WebFile* find(std::string_view entry_name);
  const std::map<std::string, WebFile, std::less<>>& entries() const { return entries_; }

  // The folder's name, as the user picked it; nothing when the user picked files alone.
  std::optional<std::string> name;
  // The entry that standard output, or standard error, writes to, when the page names one;
  // otherwise standard output is no file, and standard error is the page's text.
  std::optional<std::string> standard_output_name;
  std::optional<std::string> standard_error_name;

 private:
  std::map<std::string, WebFile, std::less<>> entries_;
  std::uint64_t next_number_ = 1;
};

// The one folder of the process.
WebFolder& web_folder();

}  // namespace squash::platform
