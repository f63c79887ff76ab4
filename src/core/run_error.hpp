#pragma once
// Run errors: the numbered failures that end a run, and the step each one names.

#include <cstdint>

namespace squash::core {

using RunErrorNumber = std::uint8_t;
using Step = std::int32_t;

// Run error numbers, by the condition they name.
inline constexpr RunErrorNumber CATALOGUE_EXHAUSTED = 4;
inline constexpr RunErrorNumber RECORD_COUNT_TOO_LARGE = 6;
inline constexpr RunErrorNumber OUT_OF_MEMORY = 7;
inline constexpr RunErrorNumber DEVICE_OUT_OF_PAPER = 27;
inline constexpr RunErrorNumber UNDESCRIBED_FAILURE = 51;
inline constexpr RunErrorNumber CHANNEL_NOT_OPEN = 52;
inline constexpr RunErrorNumber FILE_NOT_FOUND = 53;
inline constexpr RunErrorNumber CHANNEL_ALREADY_OPEN = 55;
inline constexpr RunErrorNumber DEVICE_FAILURE = 57;
inline constexpr RunErrorNumber DISK_FULL = 61;
inline constexpr RunErrorNumber BAD_RECORD_NUMBER = 63;
inline constexpr RunErrorNumber BAD_FILE_NAME = 64;
inline constexpr RunErrorNumber TOO_MANY_OPEN_FILES = 67;
inline constexpr RunErrorNumber NO_SUCH_DEVICE = 68;
inline constexpr RunErrorNumber WRITE_PROTECTED = 70;
// The same number for a file the run would both read and write: it is shared.
inline constexpr RunErrorNumber FILE_SHARED = WRITE_PROTECTED;
inline constexpr RunErrorNumber DRIVE_NOT_READY = 71;
inline constexpr RunErrorNumber MEDIUM_ERROR = 72;
inline constexpr RunErrorNumber DIFFERENT_DRIVES = 74;
inline constexpr RunErrorNumber ACCESS_DENIED = 75;
inline constexpr RunErrorNumber PATH_NOT_FOUND = 76;
inline constexpr RunErrorNumber MEMORY_DAMAGED = 241;

// Step numbers: the steps of the conversion run that can fail.
// The memory of the run taken at its start, before SQUASH is opened; only run error 7.
inline constexpr Step STEP_RUN_MEMORY = 186;
inline constexpr Step STEP_OPEN_SQUASH = 202;
inline constexpr Step STEP_READ_KEY = 215;
inline constexpr Step STEP_READ_HEADING = 226;
inline constexpr Step STEP_OPEN_BOOK = 257;
// The progress line shown on the console; only run error 7, when the console has no
// memory for what it shows.
inline constexpr Step STEP_PROGRESS_TEXT = 264;
inline constexpr Step STEP_WRITE_HEADING = 302;
inline constexpr Step STEP_WRITE_HEADING_END = 306;
inline constexpr Step STEP_BOOK_LENGTH = 320;
inline constexpr Step STEP_RECORD_COUNT = 332;
inline constexpr Step STEP_READ_RECORD = 382;
inline constexpr Step STEP_WRITE_TEXT = 446;
inline constexpr Step STEP_WRITE_TEXT_END = 450;
inline constexpr Step STEP_CLOSE_BOOK = 473;
inline constexpr Step STEP_CLOSE_SQUASH = 494;

// Every run error number the system can raise.
inline constexpr RunErrorNumber RUN_ERROR_NUMBERS[] = {
    CATALOGUE_EXHAUSTED, RECORD_COUNT_TOO_LARGE, OUT_OF_MEMORY,
    DEVICE_OUT_OF_PAPER, UNDESCRIBED_FAILURE,    CHANNEL_NOT_OPEN,
    FILE_NOT_FOUND,      CHANNEL_ALREADY_OPEN,   DEVICE_FAILURE,
    DISK_FULL,           BAD_RECORD_NUMBER,      BAD_FILE_NAME,
    TOO_MANY_OPEN_FILES, NO_SUCH_DEVICE,         WRITE_PROTECTED,
    DRIVE_NOT_READY,     MEDIUM_ERROR,           DIFFERENT_DRIVES,
    ACCESS_DENIED,       PATH_NOT_FOUND,         MEMORY_DAMAGED,
};

// Every step a run error can name.
inline constexpr Step ALL_STEPS[] = {
    STEP_RUN_MEMORY,     STEP_OPEN_SQUASH,   STEP_READ_KEY,      STEP_READ_HEADING,
    STEP_OPEN_BOOK,      STEP_PROGRESS_TEXT, STEP_WRITE_HEADING, STEP_WRITE_HEADING_END,
    STEP_BOOK_LENGTH,    STEP_RECORD_COUNT,  STEP_READ_RECORD,   STEP_WRITE_TEXT,
    STEP_WRITE_TEXT_END, STEP_CLOSE_BOOK,    STEP_CLOSE_SQUASH,
};

// The run error in flight from the failing step to the frame. Only the frame catches it.
struct RunError {
  RunErrorNumber number;
  Step step;
  // Why, in words: the host's own for its refusal, or the step's short sentence; null
  // when there are none. Text of the process's whole life.
  const char* reason = nullptr;
  // For a book too large: its length; else -1.
  std::int64_t book_length = -1;
  // The host refused for want of access, or on a file system that may not be written.
  bool for_want_of_access = false;
  // What the user may do about it, said after the reason in brackets; null when nothing
  // is said. Text of the process's whole life.
  const char* hint = nullptr;

  // Two run errors are the same when their numbers and steps are.
  friend bool operator==(const RunError& a, const RunError& b) {
    return a.number == b.number && a.step == b.step;
  }
};

// Ends the run with run error `number` at step `step`, for `reason` (see RunError);
// does not return.
[[noreturn]] void raise_run_error(RunErrorNumber number, Step step, const char* reason = nullptr);

}  // namespace squash::core
