// The checksum of a program file's optional header: the file's 16-bit words summed with
// end-around carry, the checksum field itself counted as zero, plus the file's length. Fed in
// pieces of any size, so that a file too large to hold is summed as it is read.
#pragma once

#include <cstddef>
#include <cstdint>

class PeChecksum {
 public:
  // `fieldOffset`: where the checksum field lies in the file.
  explicit PeChecksum(uint64_t fieldOffset) : field_(fieldOffset) {}
  void Add(const uint8_t* data, size_t size);
  uint32_t Finish() const;

 private:
  uint64_t field_;
  uint64_t offset_ = 0;
  uint64_t sum_ = 0;
};
