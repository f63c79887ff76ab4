// split_path for the hosts whose paths separate their folders by '/' alone: POSIX, and
// the folder of a web page.

#include "platform/process.hpp"

namespace squash::platform {

PathParts split_path(const std::string& path) {
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos) {
    return {".", path};
  }
  return {last == 0 ? "/" : path.substr(0, last), path.substr(last + 1)};
}

}  // namespace squash::platform
