#pragma once
// Names as messages show them: quoted as a shell reads them back, with no byte that a
// terminal would obey.

#include <string>
#include <string_view>

namespace squash::core {

// `name` as the host's messages quote a name: shell_quoted_name on POSIX,
// cmd_quoted_name on Windows.
std::string quoted_name(std::string_view name);

// `name` in single quotes, as the GNU tools quote a name in a message: 'books'. A single
// quote in it stands outside the quotes as \' ('it'\''s'). Control bytes (0x00-0x1F,
// 0x7F), bytes that are no part of a valid UTF-8 character, and the UTF-8 encodings of
// the C1 controls (U+0080-U+009F) stand outside the quotes in $'...' with the escapes of
// C (\t, \n, \033, \351): '/no'$'\033''[?25l'. Every other byte, valid UTF-8 included,
// stands as it is. An empty name is ''.
std::string shell_quoted_name(std::string_view name);

// `name` in double quotes, as cmd shows a name: "C:\My Books". The bytes that
// shell_quoted_name escapes, and the double quote itself, stand as \x and two hex digits
// ("a\x1bb"); every other byte as it is. An empty name is "".
std::string cmd_quoted_name(std::string_view name);

// `name` as a message shows a file it names at its start ("squash: GENES: ..."): as it
// is when it holds only letters, digits and . _ - + , / @ % : = (and \ on Windows), else
// quoted_name.
std::string shown_name(std::string_view name);

}  // namespace squash::core
