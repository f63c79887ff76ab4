// What the page calls to fill the folder before a run and take SQUASH after it. Names
// arrive in UTF-8, as the browser gives them.
// (Each kept in the program by the link, which names them among the exported functions.)

#include <cstdint>

#include "platform/web/web_folder.hpp"

using squash::platform::web_folder;

extern "C" {

// Puts the user's file `name`, `length` bytes, read by the page under `page_number`.
void squash_web_pick(const char* name, int page_number, double length) {
  web_folder().pick(name, page_number, static_cast<std::int64_t>(length));
}

// Puts a folder `name` inside the folder (its files are none of the run's).
void squash_web_put_folder(const char* name) {
  web_folder().put_folder(name);
}

// Names the folder as the user picked it, for the run's messages.
void squash_web_name_folder(const char* name) {
  web_folder().name = name;
}

// How many bytes the made file `name` holds; -1 when there is none.
double squash_web_made_length(const char* name) {
  const squash::platform::WebFile* const file = web_folder().find(name);
  return file == nullptr || file->picked ? -1 : static_cast<double>(file->bytes.size());
}

// How many blocks hold the made file `name`'s bytes (each WebFileBytes::BLOCK_BYTES long
// but the last); 0 when there is none.
int squash_web_made_block_count(const char* name) {
  const squash::platform::WebFile* const file = web_folder().find(name);
  return file == nullptr || file->picked ? 0 : static_cast<int>(file->bytes.block_count());
}

// Where block `index` of the made file `name` starts.
const char* squash_web_made_block(const char* name, int index) {
  return web_folder().find(name)->bytes.block(static_cast<std::size_t>(index));
}

// The bytes a block holds, the last one's bytes counted from its start.
int squash_web_block_bytes() {
  return static_cast<int>(squash::platform::WebFileBytes::BLOCK_BYTES);
}
}
