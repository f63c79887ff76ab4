#include "platform/process.hpp"

#include <csignal>

namespace squash::platform {

void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace squash::platform
