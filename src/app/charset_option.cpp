/*
 * Turns the platform's verdict on a character set name into either a conversion or the words of a
 * usage error, and words the notice about bytes that had no character in the set. The first
 * function works from the name alone; the second reads only the run state, so its counts must be
 * final when it is called.
 */
#include "app/charset_option.hpp"

#include "core/quoted_name.hpp"
#include "driver/catalogue.hpp"
#include "platform/charset.hpp"

namespace squash::app {

CharsetChoice choose_charset(std::string_view name) {
  const platform::CharsetDecoding decoding = platform::decode_charset(name);
  const std::string shown = core::quoted_name(name);
  switch (decoding.verdict) {
    case platform::CharsetVerdict::single_byte:
      return {output::make_text_conversion(decoding, name), {}};
    case platform::CharsetVerdict::multi_byte:
      return {std::nullopt, shown + " for '--from' is not a single-byte character set"};
    case platform::CharsetVerdict::not_ascii:
      return {std::nullopt, shown + " for '--from' does not keep ASCII in its bytes 0x00-0x7F"};
    case platform::CharsetVerdict::unknown:
      // Leaves the switch for the return below it, the one message that quotes the name in
      // mid-sentence.
      break;
  }
  return {std::nullopt, "unknown character set " + shown + " for '--from'"};
}

std::string unmapped_bytes_notice(const driver::RunState& state) {
  const std::uint64_t count = state.squash.unmapped_bytes;
  // The conversion is dereferenced below for the set's name, so a state without one gives no
  // notice whatever the count.
  if (count == 0 || state.squash.conversion == nullptr) {
    return {};
  }
  std::string books;
  for (std::size_t index = 0; index < state.unmapped_in.size(); ++index) {
    // A flag and its catalogue row share the index, so both must keep the same order.
    if (state.unmapped_in[index]) {
      books += books.empty() ? "" : ", ";
      books += driver::book_catalogue[index].file_key;
    }
  }
  // The grammar follows the number of bytes, not of books: 1 gives "1 byte ... was written", 2
  // gives "2 bytes ... were written".
  return "squash: " + std::to_string(count) + (count == 1 ? " byte" : " bytes") + " had no " +
         "character in " + state.squash.conversion->charset_name + " and " +
         (count == 1 ? "was" : "were") + " written as U+FFFD (" + books + ")";
}

}  // namespace squash::app
