// IQPBlockSource: where the compressed bytes of an item come from, block by block. The archive
// source reads them from the open archive (on across the volumes of a set); a decode-ahead
// worker reads them at positions of its own.
#pragma once

#include <cstddef>
#include <cstdint>

class IQPBlockSource {
 public:
  virtual ~IQPBlockSource() = default;
  // Fills `buffer` with exactly `count` bytes; false when the archive ends first. A read
  // error of the archive raises EStreamIOError.
  [[nodiscard]] virtual bool ReadBlock(uint8_t* buffer, size_t count) = 0;
};
