#pragma once
// Turns a record into the text of one line of the squash file.

#include <span>
#include <string_view>

#include "core/compiler.hpp"
#include "input/book_file.hpp"

namespace squash::input {

inline constexpr char BLANK = ' ';

// The record from its first to its last byte that is not a blank (0x20), every byte
// between kept as it is; a view into `record`. Empty when the record is all blanks:
// that record gives no line.
std::string_view clean_record_text(std::span<const char, RECORD_LENGTH> record);

// The ways of doing it, with the same result: a machine word at a time on any processor,
// sixteen bytes at a time where the processor compares sixteen at once (SSE2), and
// thirty-two at a time where it compares thirty-two (AVX2, which the processor running
// the program may lack: only where core::processor_has_avx2). clean_record_text is the fastest
// one that the build has and the processor can run, chosen once.
std::string_view clean_record_text_by_words(std::span<const char, RECORD_LENGTH> record);
#if SQUASH_SSE2
std::string_view clean_record_text_by_vectors(std::span<const char, RECORD_LENGTH> record);
#endif
#if SQUASH_AVX2
std::string_view clean_record_text_by_wide_vectors(std::span<const char, RECORD_LENGTH> record);
#endif

}  // namespace squash::input
