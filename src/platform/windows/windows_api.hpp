#pragma once
// The Windows API as the Windows host layer takes it: the lean headers, no min and max
// macros, and the wide-character calls named explicitly.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace squash::platform {

// The program's bytes as a Windows name: UTF-8 where they are valid UTF-8, else the
// ANSI code page (what a command line holds); nothing for a name with a NUL byte or one
// that neither reads.
std::optional<std::wstring> wide_name(std::string_view bytes);

// A Windows name as the program's bytes: UTF-8.
std::string narrow_name(std::wstring_view name);

// Whether a console of `console_processes` processes, standard error on it or not, under
// wine or not, was made for the program alone: as Explorer makes one at a double-click.
bool is_console_of_its_own(DWORD console_processes, bool error_on_console, bool under_wine);

}  // namespace squash::platform
