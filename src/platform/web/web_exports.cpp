// What the page calls to fill the folder before a run (SQUASH comes to it on standard
// output). Names arrive in UTF-8, as the browser gives them.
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
}
