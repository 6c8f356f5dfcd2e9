// TQPInputBuffer: the buffer an item's compressed bytes are read into, one block at a time,
// kept across the items of a run (zlib, Deflate64 and the stored copy all read through it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

class TQPInputBuffer {
 public:
  static constexpr size_t kBlock = 0x100000;  // compressed bytes per read

  // Room for `count` bytes, kBlock at most (an item is read in blocks), and the two zlib header
  // bytes in front of the first block. Allocated when first asked for and grown as items need
  // more, so that a run over small items never holds a block of kBlock; what the buffer held
  // is not kept when it grows.
  uint8_t* For(uint64_t count) {
    const auto needed = static_cast<size_t>(std::min<uint64_t>(count, kBlock));
    if (!bytes_ || size_ < needed) {
      // Doubling keeps a run whose items grow from paying for each step.
      size_ = std::min(kBlock, std::max(needed, 2 * size_));
      bytes_.reset(new uint8_t[size_ + 2]);
    }
    return bytes_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;  // usable for data, behind the two header bytes
};
