#pragma once
// The host's mount table as the read-ahead needs it: which names of a directory are
// themselves mount points, told without a call on any of those names (a call on a name
// that another file system is mounted on asks that file system, which may never answer).

#include <set>
#include <string>
#include <string_view>

namespace squash::platform {

// The names in `directory` (an absolute path, as the host gives the current directory)
// that are mount points, by the table `mountinfo` in the form of Linux's
// /proc/self/mountinfo: a mount a line, its mount point the fifth field, with a blank,
// a tab, a line feed and a backslash written as octal escapes.
std::set<std::string> mount_points_in(std::string_view mountinfo, std::string_view directory);

// The names in the current directory that are mount points, by the host's table read
// now; none where the host has no such table or it cannot be read.
std::set<std::string> mount_points_here();

}  // namespace squash::platform
