#pragma once
// Everything one run works with, from its start to its shutdown.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/break_request.hpp"
#include "driver/book_names.hpp"
#include "driver/catalogue.hpp"
#include "input/book_file.hpp"
#include "output/console.hpp"
#include "output/squash_file.hpp"
#include "platform/file_system.hpp"

namespace squash::driver {

// Constructed, it holds all the memory the run takes (std::bad_alloc when the host has
// not that much), so that nothing the run does later needs more.
struct RunState {
  // `found` tells where the books stand in the directory; it must outlive the state.
  // `to` is where the conversion goes and how its lines are written (SQUASH by default),
  // the state's own from now on.
  RunState(platform::FileSystem& file_system, output::Console& screen, core::BreakRequest& breaks,
           const BookNames& found, output::SquashTarget to = {})
      : files(file_system),
        console(screen),
        break_request(breaks),
        names(found),
        target(std::move(to)) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState() = default;

  platform::FileSystem& files;
  output::Console& console;
  core::BreakRequest& break_request;
  const BookNames& names;
  const output::SquashTarget target;  // the squash channel writes by it
  output::SquashChannel squash{files};
  input::BookChannel book{files, std::nullopt};
  CatalogueCursor catalogue;
  // The name the current book is opened by, as messages name it: the one the listing
  // found, or the one found when it was looked up again at its open.
  std::array<char, LONGEST_SPELLING> book_name{};
  std::size_t book_name_length = 0;
  // What the books opened so far can become in SQUASH, and how much of it was asked of
  // the host as room set aside.
  std::int64_t squash_room = 0;
  std::int64_t squash_reserved = 0;
  // Per book in catalogue order: whether a byte of its text had no character in the
  // books' character set (--from).
  std::array<bool, BOOK_COUNT> unmapped_in{};
  // Room for one block of records, the only memory a run takes by the size of its books,
  // and a record's length more, so that a record line may be copied as a whole record
  // from wherever its text starts.
  std::vector<char> record_block = std::vector<char>(
      static_cast<std::size_t>(input::RECORDS_PER_BLOCK + 1) * input::RECORD_LENGTH);
  // The texts of the records of a block that are not all blanks, in order.
  std::vector<output::RecordText> record_texts =
      std::vector<output::RecordText>(static_cast<std::size_t>(input::RECORDS_PER_BLOCK));
};

}  // namespace squash::driver
