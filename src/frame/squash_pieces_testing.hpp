#pragma once
// For tests that cut SQUASH short on a real disk: the clean run's SQUASH, and which step
// of the run wrote each of its bytes, so that a cut at any byte names the step it meets.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "frame/program.hpp"
#include "frame/run_error.hpp"
#include "output/recording_console.hpp"
#include "platform/faulty_file_system.hpp"
#include "platform/memory_file_system.hpp"

namespace squash::frame {

struct SquashPiece {
  std::size_t end;  // offset just past the piece's last byte
  Location location;
};

struct CleanRun {
  std::string squash;
  std::vector<SquashPiece> pieces;  // every write to SQUASH, in order

  // The step whose write holds byte `offset`: where a disk that takes only `offset`
  // bytes stops the run.
  Location location_of_byte(std::size_t offset) const {
    for (const SquashPiece& piece : pieces) {
      if (offset < piece.end) {
        return piece.location;
      }
    }
    return 0;
  }
};

// Converts `corpus` in memory and records the step of every write to SQUASH: per book,
// the heading text and its line end, then a text and its line end for each line.
inline CleanRun clean_run_of(const std::map<std::string, std::string>& corpus) {
  platform::MemoryFileSystem disk;
  for (const auto& [name, bytes] : corpus) {
    disk.put_bytes(name, bytes);
  }
  platform::FaultyFileSystem files(disk);
  CleanRun run;
  std::size_t writes_in_book = 0;
  std::size_t written = 0;
  files.on_call = [&](const platform::CallRecord& call) {
    if (call.name != "SQUASH" && call.call == platform::Call::open_existing) {
      writes_in_book = 0;
    }
    if (call.name == "SQUASH" && call.call == platform::Call::write) {
      constexpr Location kSteps[] = {LOC_WRITE_HEADING, LOC_WRITE_HEADING_END, LOC_WRITE_TEXT,
                                     LOC_WRITE_TEXT_END};
      written += call.size;
      run.pieces.push_back(
          {written, kSteps[writes_in_book < 2 ? writes_in_book : 2 + writes_in_book % 2]});
      ++writes_in_book;
    }
  };
  output::RecordingConsole console;
  BreakRequest breaks;
  run_program(files, console, breaks);
  run.squash = disk.bytes_of("SQUASH").value_or("");
  return run;
}

}  // namespace squash::frame
