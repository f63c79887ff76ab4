// io-floor: the least a conversion of the books must do, for the benchmark to measure
// squash against. Reads every book given in blocks of 128 KiB and writes BYTES bytes (as
// many as SQUASH holds) to OUT in writes of 256 KiB, replacing OUT as squash replaces
// SQUASH: opened as it is, then emptied.
//
//   io-floor OUT BYTES BOOK...

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t READ_BLOCK = 128 * 1024;
constexpr std::size_t WRITE_BLOCK = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: io-floor OUT BYTES BOOK...\n");
    return 2;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CREAT, 0644);
  if (out < 0 || ::ftruncate(out, 0) != 0) {
    return 1;
  }
  long long left = std::atoll(argv[2]);
  std::vector<char> block(std::max(READ_BLOCK, WRITE_BLOCK), 'x');
  for (int i = 3; i < argc; ++i) {
    const int book = ::open(argv[i], O_RDONLY);
    if (book < 0) {
      return 1;
    }
    while (::read(book, block.data(), READ_BLOCK) > 0) {
    }
    ::close(book);
  }
  while (left > 0) {
    const auto piece = static_cast<std::size_t>(std::min<long long>(left, WRITE_BLOCK));
    if (::write(out, block.data(), piece) != static_cast<ssize_t>(piece)) {
      return 1;
    }
    left -= static_cast<long long>(piece);
  }
  return ::close(out) == 0 ? 0 : 1;
}
