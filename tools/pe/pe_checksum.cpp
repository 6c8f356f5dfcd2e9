// The optional header's checksum, summed a byte at a time so that pieces may end anywhere.
#include "tools/pe/pe_checksum.h"

void PeChecksum::Add(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i, ++offset_) {
    const bool inField = offset_ >= field_ && offset_ < field_ + 4;
    const uint32_t value = inField ? 0 : data[i];
    sum_ += (offset_ & 1) ? value << 8 : value;
    sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
  }
}

uint32_t PeChecksum::Finish() const {
  const uint32_t folded = (sum_ & 0xFFFF) + (sum_ >> 16);
  return (folded & 0xFFFF) + static_cast<uint32_t>(offset_);
}
