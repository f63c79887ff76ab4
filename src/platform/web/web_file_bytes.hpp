#pragma once
// The bytes of a file made in a page's folder: held in blocks of a fixed size, so that a
// file that grows large is never copied as it grows, and takes no more memory than its
// bytes and one block.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace squash::platform {

class WebFileBytes {
 public:
  // The bytes a block holds.
  static constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 20;

  std::size_t size() const { return size_; }
  // Copies the bytes from `position` on into `into`, as many as there are; gives the count.
  std::size_t read(std::size_t position, std::span<char> into) const;
  // Puts `bytes` from `position` (at most size()) on, over what is there and past it.
  // Throws std::bad_alloc when no memory is left, with the bytes as they were up to the
  // block that could not be had.
  void write(std::size_t position, std::span<const char> bytes);
  // Makes the bytes `length` long: cut there, or grown by zero bytes.
  void resize(std::size_t length);

 private:
  // The blocks that hold size_ bytes.
  std::size_t block_count() const { return (size_ + BLOCK_BYTES - 1) / BLOCK_BYTES; }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace squash::platform
