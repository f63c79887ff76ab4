/*
 * Keeps the entries in a map by name, where each put or pick takes a fresh number, so a replaced
 * entry has a new file id.
 */
#include "platform/web/web_folder.hpp"

namespace squash::platform {

void WebFolder::pick(const std::string& entry_name, int page_number, std::int64_t length) {
  entries_[entry_name] = WebFile{page_number, length, {}, false, next_number_++};
}

void WebFolder::put(const std::string& entry_name, std::string_view bytes) {
  // The reference is to the entry in the map, so the bytes are written there directly.
  WebFile& file = entries_[entry_name] = WebFile{std::nullopt, 0, {}, false, next_number_++};
  file.bytes.write(0, bytes);
}

void WebFolder::put_folder(const std::string& entry_name) {
  entries_[entry_name] = WebFile{std::nullopt, 0, {}, true, next_number_++};
}

WebFile* WebFolder::find(std::string_view entry_name) {
  const auto found = entries_.find(entry_name);
  return found == entries_.end() ? nullptr : &found->second;
}

WebFolder& web_folder() {
  static WebFolder folder;
  return folder;
}

}  // namespace squash::platform
