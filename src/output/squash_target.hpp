#pragma once
// Where the conversion goes and how its lines are written: decided once, from the command
// line, before the run starts, and owned by the run from then on. The layers that write or
// name the output take it as it is and never work it out again.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "output/text_conversion.hpp"
#include "platform/file_system.hpp"

namespace squash::output {

inline constexpr std::string_view SQUASH_FILE_NAME = "SQUASH";
inline constexpr std::string_view LINE_END = "\r\n";
// The line end of --eol=lf: LF alone, as text files have it on Linux.
inline constexpr std::string_view LF_LINE_END = "\n";

// A line end that --eol names: the name it takes on the command line, and its bytes.
struct NamedLineEnd {
  std::string_view name;
  std::string_view bytes;
};

// Every line end --eol takes, in the order its usage names them.
inline constexpr std::array LINE_ENDS{NamedLineEnd{"lf", LF_LINE_END},
                                      NamedLineEnd{"crlf", LINE_END}};

// "SQUASH" in the directory the run converts: created there when missing, emptied, and
// the books missing there created empty.
struct SquashInDirectory {
  friend bool operator==(const SquashInDirectory&, const SquashInDirectory&) = default;
};

// A file of the user's choosing (-o FILE): `path` as the host takes it, made whole before
// the run entered its directory. A missing book is read as empty there, never created.
struct SquashAtPath {
  std::string path;
  // It is a FIFO, as the look before the run told: opened as one, waiting for its reader,
  // and written as it comes.
  bool fifo = false;
  friend bool operator==(const SquashAtPath&, const SquashAtPath&) = default;
};

// A file the process was handed open, under `number`: standard output (-o -), or one a
// name leads to (-o /dev/stdout, -o /dev/fd/3 with 3>FILE, bash's -o >(...)), `name` as
// the command line gave it. Written from where it stands, never emptied or cut. A missing
// book is read as empty, never created.
struct SquashHandedOver {
  int number = platform::STANDARD_OUTPUT;
  std::string name = "-";
  friend bool operator==(const SquashHandedOver&, const SquashHandedOver&) = default;
};

using SquashDestination = std::variant<SquashInDirectory, SquashAtPath, SquashHandedOver>;

// The name messages give the destination: "SQUASH", or the path or "-" as the command line
// named it.
std::string_view destination_name(const SquashDestination& destination);

// Whether the run writes into the directory it converts: only SQUASH there does, so only
// then is a missing book created.
bool writes_into_directory(const SquashDestination& destination);

struct SquashTarget {
  SquashDestination destination;
  // What ends every line: the bytes of one of LINE_ENDS.
  std::string_view line_end = LINE_END;
  // The books' character set, the record lines then written in UTF-8; nothing for the
  // books' bytes as they are.
  std::optional<TextConversion> conversion;
};

}  // namespace squash::output
