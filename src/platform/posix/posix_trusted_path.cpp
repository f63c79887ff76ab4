#include "platform/posix/posix_trusted_path.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace squash::platform {
namespace {

// The most links one walk follows, as the host's own path walk allows.
constexpr int MAX_LINKS = 40;

// A name opened to be looked at or walked through, never to be read: a link gives a
// descriptor of the link itself.
constexpr int LOOK_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;

TrustedOpen refused(int error) {
  TrustedOpen walk;
  walk.error = error;
  return walk;
}

// How often an open of a file is tried again when its name changes between a file and a
// link under the walk (another user swapping them): each try ends at one or the other.
constexpr int SWAP_TRIES = 16;

TrustedOpen of_several_names(nlink_t names) {
  TrustedOpen walk;
  walk.error = EACCES;
  walk.names = names;
  return walk;
}

// Whether the name `file_status` stands under in `folder` may be trusted; looks at the
// folder only for a file of several names.
bool trusted_in(int folder, const struct stat& file_status) {
  if (file_status.st_nlink <= 1 || S_ISDIR(file_status.st_mode)) {
    return true;
  }
  struct stat folder_status {};
  if (::fstatat(folder, "", &folder_status, AT_EMPTY_PATH) != 0) {
    return false;
  }
  return is_trusted_name(file_status, folder_status);
}

// The walk's end at the process's own descriptor `number`.
TrustedOpen at_own_descriptor(int number) {
  TrustedOpen walk;
  walk.error = EACCES;
  walk.own_descriptor = number;
  return walk;
}

// Whether `folder` is the process's own folder of open descriptors (/proc/self/fd).
bool is_own_descriptor_folder(int folder) {
  struct stat here {};
  struct stat own {};
  return ::fstatat(folder, "", &here, AT_EMPTY_PATH) == 0 && ::stat("/proc/self/fd", &own) == 0 &&
         here.st_dev == own.st_dev && here.st_ino == own.st_ino;
}

// The descriptor number `name` spells in that folder; nothing for another name.
std::optional<int> descriptor_number(const std::string& name) {
  constexpr std::size_t MOST_DIGITS = 9;
  if (name.empty() || name.size() > MOST_DIGITS ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoi(name);
}

TrustedOpen untrusted(uid_t owner, bool the_file) {
  TrustedOpen walk;
  walk.error = EACCES;
  walk.link_owner = owner;
  walk.link_is_the_file = the_file;
  return walk;
}

// The names of `path` in order, without the empty ones between separators; a path of a
// file that ends in a separator ends in ".", so that it names a folder.
std::vector<std::string_view> names_of(std::string_view path, bool folder) {
  std::vector<std::string_view> names;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    if (end > from) {
      names.push_back(path.substr(from, end - from));
    }
    from = end + 1;
  }
  if (!folder && path.size() > 1 && path.ends_with('/')) {
    names.push_back(".");
  }
  return names;
}

// What the link open as `link` (a descriptor of the link itself) points to.
std::optional<std::string> target_of(int link) {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

class Walk {
 public:
  // Opens `path` from the folder `at` (AT_FDCWD for the current one) with `flags`, or as
  // a folder to walk on from when `as_folder`.
  TrustedOpen open(int at, std::string_view path, int flags, mode_t mode, bool as_folder) {
    if (path.empty()) {
      return refused(ENOENT);
    }
    UniqueFd held;  // the folder the walk stands in, when it is not `at`
    if (path.starts_with('/')) {
      held = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!held) {
        return refused(errno);
      }
    }
    std::vector<std::string_view> names = names_of(path, as_folder);
    if (names.empty()) {
      names.push_back(".");  // "/" itself
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int folder = held ? held.get() : at;
      const bool last = i + 1 == names.size();
      if (last && !as_folder) {
        return open_file(folder, std::string(names[i]), flags, mode);
      }
      TrustedOpen next = open_folder(folder, std::string(names[i]), last);
      if (!next.fd) {
        return next;
      }
      held = std::move(next.fd);
    }
    struct stat st {};
    if (::fstat(held.get(), &st) != 0) {
      return refused(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
      return refused(ENOTDIR);
    }
    TrustedOpen walked;
    walked.fd = std::move(held);
    return walked;
  }

 private:
  // The folder `name` in `folder`, through a trusted link where it is one.
  TrustedOpen open_folder(int folder, const std::string& name, bool last) {
    UniqueFd fd(::openat(folder, name.c_str(), LOOK_FLAGS));
    if (!fd) {
      return refused(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      return refused(errno);
    }
    if (!S_ISLNK(st.st_mode)) {
      TrustedOpen walked;
      walked.fd = std::move(fd);
      return walked;
    }
    const std::optional<std::string> target = follow(folder, fd.get(), st);
    if (!target) {
      // The link is the folder the path names, or one on its way.
      failure_.link_is_the_file = last;
      return std::exchange(failure_, TrustedOpen{});
    }
    TrustedOpen walked = open(folder, *target, O_PATH | O_CLOEXEC, 0, true);
    if (walked.link_owner) {
      walked.link_is_the_file = false;  // a link further on, reached through this one
    }
    return walked;
  }

  // The file `name` in `folder`, opened with `flags`, through a trusted link where it is
  // one; an exclusive create never follows one. A name that turns from a file into a link
  // or back under the walk is tried again, so that the walk ends at one or the other.
  TrustedOpen open_file(int folder, const std::string& name, int flags, mode_t mode) {
    int error = ELOOP;
    for (int tries = 0; tries < SWAP_TRIES; ++tries) {
      UniqueFd fd(::openat(folder, name.c_str(), flags | O_NOFOLLOW, mode));
      if (fd && (flags & O_PATH) != 0) {
        // A look gives the link itself rather than ELOOP: followed as an open would.
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) {
          return refused(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
          return opened_file(folder, std::move(fd), flags, &st);
        }
        return through_link(folder, name, fd.get(), st, flags, mode);
      }
      if (fd) {
        return opened_file(folder, std::move(fd), flags);
      }
      error = errno;
      const bool exclusive = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
      // A link under the name answers ELOOP; an O_PATH open would have given the link.
      if (error != ELOOP || exclusive) {
        return refused(error);
      }
      const UniqueFd link(::openat(folder, name.c_str(), LOOK_FLAGS));
      struct stat st {};
      if (!link || ::fstat(link.get(), &st) != 0) {
        return refused(error);
      }
      if (!S_ISLNK(st.st_mode)) {
        continue;  // a file again since the open: it is opened as one
      }
      return through_link(folder, name, link.get(), st, flags, mode);
    }
    return refused(error);
  }

  // The file the link `name` in `folder` (open as `link`, of status `st`) leads to, when
  // the link may be followed; one of the process's own descriptors is told, not opened.
  TrustedOpen through_link(int folder, const std::string& name, int link, const struct stat& st,
                           int flags, mode_t mode) {
    if (const auto number = descriptor_number(name);
        number && is_trusted_link_owner(st.st_uid) && is_own_descriptor_folder(folder)) {
      return at_own_descriptor(*number);
    }
    const std::optional<std::string> target = follow(folder, link, st);
    if (!target) {
      return std::exchange(failure_, TrustedOpen{});
    }
    return open(folder, *target, flags, mode, false);
  }

  // The file just opened as `fd` under a name in `folder` (of status `known` where the
  // walk has looked already), kept when the name may be trusted; a look (O_PATH) is not
  // judged.
  static TrustedOpen opened_file(int folder, UniqueFd fd, int flags,
                                 const struct stat* known = nullptr) {
    TrustedOpen walked;
    struct stat st {};
    if (known != nullptr) {
      st = *known;
    } else if (::fstat(fd.get(), &st) != 0) {
      return refused(errno);
    }
    if ((flags & O_PATH) == 0 && !trusted_in(folder, st)) {
      return of_several_names(st.st_nlink);
    }
    walked.found = st;
    struct stat folder_status {};
    if (S_ISFIFO(st.st_mode) && ::fstatat(folder, "", &folder_status, AT_EMPTY_PATH) == 0) {
      walked.folder_found = folder_status;
    }
    walked.fd = std::move(fd);
    return walked;
  }

  // The target of the link open as `link`, whose status is `st`, under a name in
  // `folder`: when its owner and its name may be trusted and the walk may follow one more
  // link. Else nothing, with the reason in `failure_`.
  std::optional<std::string> follow(int folder, int link, const struct stat& st) {
    if (!is_trusted_link_owner(st.st_uid)) {
      failure_ = untrusted(st.st_uid, true);
      return std::nullopt;
    }
    if (!trusted_in(folder, st)) {
      failure_ = of_several_names(st.st_nlink);
      return std::nullopt;
    }
    if (--links_left_ < 0) {
      failure_ = refused(ELOOP);
      return std::nullopt;
    }
    std::optional<std::string> target = target_of(link);
    if (!target) {
      failure_ = refused(errno != 0 ? errno : ENAMETOOLONG);
    }
    return target;
  }

  int links_left_ = MAX_LINKS;
  TrustedOpen failure_;
};

}  // namespace

bool is_trusted_link_owner(uid_t owner) {
  return owner == 0 || owner == ::geteuid();
}

TrustedOpen open_trusted(std::string_view path, int flags, mode_t mode) {
  Walk walk;
  const bool folder = (flags & O_PATH) != 0 && (flags & O_DIRECTORY) != 0;
  return walk.open(AT_FDCWD, path, flags, mode, folder);
}

bool is_trusted_name(const struct stat& file, const struct stat& folder) {
  // A folder's count is of its own folders' names for it: a folder has no hard links.
  if (file.st_nlink <= 1 || S_ISDIR(file.st_mode)) {
    return true;
  }
  const bool others_may_write = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (others_may_write) {
    return false;
  }
  // A folder that only its owner may write: the runner's own, or one whose owner also
  // owns the file under the name.
  return folder.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
}

bool is_trusted_fifo(const struct stat& fifo, const struct stat& folder) {
  const bool folder_trusted = is_trusted_link_owner(folder.st_uid);
  const bool others_may_write = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool sticky = (folder.st_mode & S_ISVTX) != 0;
  return S_ISFIFO(fifo.st_mode) && fifo.st_uid == ::geteuid() && folder_trusted &&
         (!others_may_write || sticky);
}

const char* untrusted_link_words(const TrustedOpen& walk) {
  static std::array<char, 160> words{};
  if (walk.names > 1) {
    std::snprintf(words.data(), words.size(),
                  "it is one of %ju names of a file (hard links), in a directory that another "
                  "user may write, and is never opened by one",
                  static_cast<std::uintmax_t>(walk.names));
    return words.data();
  }
  std::array<char, 64> owner{};
  const uid_t uid = walk.link_owner.value_or(0);
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 1024> scratch{};
  if (::getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr) {
    std::snprintf(owner.data(), owner.size(), "%s", found->pw_name);
  } else {
    std::snprintf(owner.data(), owner.size(), "user %u", static_cast<unsigned>(uid));
  }
  std::snprintf(words.data(), words.size(),
                "%s a symbolic link of another user (%s), which is never followed",
                walk.link_is_the_file ? "it is" : "it leads through", owner.data());
  return words.data();
}

}  // namespace squash::platform
