#pragma once
// The book record file: a row of fixed 80-byte records, opened by its key, only read.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/file_system.hpp"

namespace squash::input {

inline constexpr std::int32_t RECORD_LENGTH = 80;
// The largest record number n for which n * RECORD_LENGTH fits 32 bits without sign.
inline constexpr std::int32_t MAX_RECORD_NUMBER = 53'687'091;

using Record = std::array<char, RECORD_LENGTH>;

// How many records read_record_block reads at most in one go: large enough that a book
// takes few calls, small enough that the memory of a run does not grow with its books.
inline constexpr std::int32_t RECORDS_PER_BLOCK = 2048;

// BOOK_CHANNEL: the one book record file open at a time.
struct BookChannel {
  platform::FileSystem& files;
  std::optional<platform::Handle> handle;  // empty while the channel is closed
  // The file the run writes, when it has one: a book that turns out to be that file is
  // never read.
  std::optional<platform::FileId> written = std::nullopt;
  // The length book_file_length gave for the open file: the bytes its reads must deliver.
  std::optional<std::int64_t> length = std::nullopt;
  // Open as a book with no file behind it (see open_book_file_or_nothing).
  bool absent = false;
};

// Opens the book record file `name` on the channel for reading; a file
// that does not exist is created empty under that name. Run error 70 when the file
// opened is the channel's `written` file, 55 when the channel is open, 64 for a bad
// name, else the refusal's run error, all at the book open's step; the channel then
// stays closed.
void open_book_file(BookChannel& channel, std::string_view name);

// open_book_file for a run that writes nothing into the directory (its conversion goes to
// a file of the user's choosing): a book that does not exist is not created, and the
// channel is open on no file, as an empty book: its length is 0, and its close does
// nothing.
void open_book_file_or_nothing(BookChannel& channel, std::string_view name);

// How an open of a book by the name the directory listed it under went.
enum class FoundBook : std::uint8_t { opened, gone };

// open_book_file for the entry `spelling` that the directory listed for the book `name`
// (the key itself, or a spelling of it in another case), which is opened instead of the
// prepared name; `name` still passes the name rules. Nothing is ever created: when no
// file of that spelling exists any more (renamed or removed since the listing), gives
// `gone`, with the channel closed.
[[nodiscard]] FoundBook open_found_book_file(BookChannel& channel, std::string_view name,
                                             std::string_view spelling);

// The file's length in bytes, kept on the channel for the reads that follow. Run error
// 52 when the channel is closed, or the platform's at the length step.
std::int64_t book_file_length(BookChannel& channel);

// Fills `record` with record `number` (1 = the first 80 bytes), zero bytes where the
// file ends before the record does. Run error 52 when the channel is closed, 63 for a
// number below 1 or above MAX_RECORD_NUMBER, else the platform's, at the read step.
// Once the length is taken, a read that gives fewer bytes than that length holds for the
// record means the file got shorter under the run: run error 72 (a read fault) at the
// read step, rather than zero bytes that were never in the file.
void read_record(BookChannel& channel, std::int32_t number, Record& record);

// Fills `into` (a whole number of records) with the records from record `first` on,
// zero bytes where the file ends before them, and gives true. Gives false, raising
// nothing, when the platform refuses the read, or the read gives fewer bytes
// than the length taken holds: the caller then reads those records one by one with
// read_record, so that a failure is pinned to its own record. Run error 52 when the
// channel is closed, 63 when a record number is out of range, at the read step.
bool read_record_block(BookChannel& channel, std::int32_t first, std::span<char> into);

// Closes the channel; nothing when it is closed. The channel is free afterwards even
// when the platform refuses, which is the platform's run error at the close step.
void close_book_file(BookChannel& channel);

}  // namespace squash::input
