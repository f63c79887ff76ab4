#pragma once
// A fresh temporary directory that is the current directory while the object lives.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace squash::testkit {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    // A name that no other test took: made, not found, so that two tests never share one.
    constexpr int ATTEMPTS = 100;
    std::random_device seed;
    std::mt19937_64 pick(seed());
    for (int attempt = 0; attempt < ATTEMPTS && path_.empty(); ++attempt) {
      const std::filesystem::path tried =
          std::filesystem::temp_directory_path() / ("squash-test-" + std::to_string(pick()));
      if (std::filesystem::create_directory(tried)) {
        path_ = tried;
      }
    }
    if (path_.empty()) {
      throw std::runtime_error("no fresh temporary directory could be made");
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of the file at `path`, or nothing when it cannot be read (a file of /proc
// whose process ended between the open and the read included: the C++ library throws
// then).
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  try {
    return std::string(std::istreambuf_iterator<char>(in), {});
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

// Every name below `dir`, by its path from there, with what it holds: a symbolic link
// as where it points ("-> " and the target), a file as its bytes. Directories are walked
// into, not listed; links are not followed.
inline std::map<std::string, std::string> snapshot_of(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (entry.is_symlink()) {
      names[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (!entry.is_directory()) {
      names[name] = read_file(entry.path()).value_or("<unreadable>");
    }
  }
  return names;
}

}  // namespace squash::testkit
