#pragma once
// Opening a path on a POSIX host while following only the symbolic links that the user
// the process runs as could have made: its own links and root's. A link of any other
// user (the owner of a directory a root run works in, say) could lead anywhere, to any
// file of the host, and is never followed.
//
// The path is walked a name at a time, each name opened relative to the folder opened
// before it, and a link is looked at through a descriptor of the link itself: its owner
// and its target are read from the one link, so that nobody can swap it between the
// look and the use.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/posix_unique_fd.hpp"

namespace squash::platform {

// How a walk ended: the file opened, or why not.
struct TrustedOpen {
  UniqueFd fd;    // open when the walk reached the file
  int error = 0;  // the host's error number when it did not
  // When the walk stopped at a link of another user: that user, and whether the link
  // stood for the file itself (rather than a folder on its way).
  std::optional<uid_t> link_owner;
  bool link_is_the_file = false;
  // When the walk stopped at a file or link of several names (hard links, which carry no
  // owner of their own) in a folder that another user may write: how many names it has.
  nlink_t names = 0;
  // What the host told of the file opened (a look with O_PATH included), where the walk
  // had to look at it.
  std::optional<struct stat> found;
  // For a FIFO reached: what the host told of the folder it stands in.
  std::optional<struct stat> folder_found;
  // When the walk reached, as the file itself, one of the process's own open descriptors
  // (a link of /proc/self/fd, as /dev/stdout and /dev/fd/N lead to): its number. Nothing
  // is opened then: what such a link leads to is no path (a pipe has none), and a new
  // open of a file there would not write it where the descriptor stands.
  std::optional<int> own_descriptor;
};

// Whether a link that belongs to `owner` may be followed by this process.
bool is_trusted_link_owner(uid_t owner);

// Opens `path` (relative to the current directory, or absolute) with open(2)'s `flags`
// and `mode`, following a symbolic link only when it belongs to the process's user or
// to root; with O_CREAT, a name that is a link is never followed to create its target.
// A link of another user ends the walk with `link_owner` set and EACCES, having opened
// nothing through it. A file (or a link) of several names is trusted under a name only
// where no other user may write the folder the name stands in, or where it is the
// folder owner's and nobody else may write the folder: else the walk ends with `names`
// set and EACCES, and the file is closed unread. Folders are walked as they are.
TrustedOpen open_trusted(std::string_view path, int flags, mode_t mode = 0);

// The words for a walk that stopped at a link of another user (whose link, and that it is
// never followed) or at a file of several names in a folder others may write. Text of the
// process's whole life, until the next call.
const char* untrusted_link_words(const TrustedOpen& walk);

// Whether the FIFO of status `fifo`, under a name in the folder of status `folder`, may be
// written by this process: it is the process user's own, and no other user but root may
// put another file under its name (the folder is the user's or root's, and nobody else
// may write it, or it is sticky, as /tmp is).
bool is_trusted_fifo(const struct stat& fifo, const struct stat& folder);

// Whether a file or link of status `file`, under a name in the folder of status
// `folder`, may be trusted under that name by this process, as open_trusted judges it.
bool is_trusted_name(const struct stat& file, const struct stat& folder);

}  // namespace squash::platform
