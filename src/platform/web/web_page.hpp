#pragma once
// What the web host asks of the page it runs in (web_page_library.js holds their bodies):
// the bytes of a file the user picked, and the text the run shows.

#include <cstddef>

extern "C" {

// Copies up to `length` bytes of the page's file `page_number`, from `position` on, to
// `into`; gives how many it copied, fewer than asked only at the file's end, or -1 when
// the page could not read the file (it was moved or deleted since it was picked).
int squash_page_read(int page_number, double position, std::size_t length, char* into);

// Hands the page `length` bytes the run writes to standard error (`stream` 2: its
// progress lines and messages, in UTF-8) or to standard output (1: SQUASH, when the run
// writes it there, or a text such as the list of character sets).
void squash_page_text(int stream, const char* text, std::size_t length);
}
