// An item's compressed bytes held in memory, handed out block by block as the archive source
// would: for tests and benchmarks that run the item decoder without an archive.
#pragma once

#include <algorithm>
#include <string>

#include "archive/io/block_source.h"

class TQPMemoryBlockSource final : public IQPBlockSource {
 public:
  explicit TQPMemoryBlockSource(const std::string& data) : data_(data) {}
  bool ReadBlock(uint8_t* buffer, size_t count) override {
    if (count > data_.size() - at_) return false;
    std::copy(data_.data() + at_, data_.data() + at_ + count, buffer);
    at_ += count;
    return true;
  }

 private:
  const std::string& data_;
  size_t at_ = 0;
};
