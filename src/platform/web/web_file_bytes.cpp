/*
 * Splits every copy where a block ends: byte `at` lies in block `at / BLOCK_BYTES`, at offset `at
 * % BLOCK_BYTES`.
 */
#include "platform/web/web_file_bytes.hpp"

#include <algorithm>
#include <cstring>

namespace squash::platform {

std::size_t WebFileBytes::read(std::size_t position, std::span<char> into) const {
  if (position >= size_) {
    return 0;
  }
  const std::size_t count = std::min(into.size(), size_ - position);
  for (std::size_t done = 0; done < count;) {
    const std::size_t at = position + done;
    const std::size_t piece = std::min(count - done, BLOCK_BYTES - at % BLOCK_BYTES);
    std::memcpy(into.data() + done, blocks_[at / BLOCK_BYTES].get() + at % BLOCK_BYTES, piece);
    done += piece;
  }
  return count;
}

void WebFileBytes::write(std::size_t position, std::span<const char> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t at = position + done;
    // Blocks are added one at a time, so a position past size() could index a block that does not
    // exist.
    if (at / BLOCK_BYTES == blocks_.size()) {
      blocks_.push_back(std::unique_ptr<char[]>(new char[BLOCK_BYTES]));
    }
    const std::size_t piece = std::min(bytes.size() - done, BLOCK_BYTES - at % BLOCK_BYTES);
    std::memcpy(blocks_[at / BLOCK_BYTES].get() + at % BLOCK_BYTES, bytes.data() + done, piece);
    done += piece;
    // Raised after each piece, so that what was copied before a failed allocation counts.
    size_ = std::max(size_, at + piece);
  }
}

void WebFileBytes::resize(std::size_t length) {
  if (length <= size_) {
    size_ = length;
    blocks_.resize(block_count());
    return;
  }
  // New blocks come uninitialised, so growth writes real zeros, from a buffer of one block at
  // most.
  const std::vector<char> zeros(std::min(length - size_, BLOCK_BYTES), '\0');
  while (size_ < length) {
    write(size_, std::span<const char>(zeros.data(), std::min(zeros.size(), length - size_)));
  }
}

}  // namespace squash::platform
