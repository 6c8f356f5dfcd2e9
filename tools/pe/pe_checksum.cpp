// The optional header's checksum. The words are summed into 64 bits and folded once at the
// end (one's-complement addition does not care when the carries come back in), so a run of
// bytes costs one addition a word; only the four bytes of the field itself are looked at alone.
#include "tools/pe/pe_checksum.h"

#include <algorithm>
#include <limits>

namespace {

// Sums `size` bytes starting at the file offset `offset`: a byte at an odd offset is a word's
// high half.
uint64_t SumRun(const uint8_t* data, size_t size, uint64_t offset) {
  uint64_t sum = 0;
  size_t i = 0;
  if (size > 0 && (offset & 1)) sum += uint64_t{data[i++]} << 8;
  for (; i + 1 < size; i += 2) sum += data[i] | data[i + 1] << 8;
  if (i < size) sum += data[i];
  return sum;
}

}  // namespace

void PeChecksum::Add(const uint8_t* data, size_t size) {
  while (size > 0) {
    const bool inField = offset_ >= field_ && offset_ < field_ + 4;
    const uint64_t stop = offset_ < field_ ? field_ : inField ? field_ + 4 : std::numeric_limits<uint64_t>::max();
    const size_t run = static_cast<size_t>(std::min<uint64_t>(size, stop - offset_));
    if (!inField) sum_ += SumRun(data, run, offset_);  // the field counts as zero
    data += run;
    size -= run;
    offset_ += run;
  }
}

uint32_t PeChecksum::Finish() const {
  uint64_t folded = sum_;
  while (folded >> 16) folded = (folded & 0xFFFF) + (folded >> 16);
  return static_cast<uint32_t>(folded) + static_cast<uint32_t>(offset_);
}
