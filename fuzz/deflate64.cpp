// Fuzzes the Deflate64 decoder alone: the input is the stream, handed over in pieces whose
// sizes the first byte chooses, so that every bit reader path between pieces is met. The
// output is bounded, as an item's stored size bounds it in the engine, so that a stream of
// long matches stays quick.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "archive/inflate/deflate64.h"

namespace {

class Pieces final : public IQPDeflate64Input {
 public:
  Pieces(const uint8_t* data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
  bool Pull(const uint8_t*& data, size_t& size) override {
    if (at_ >= size_) return false;
    size = std::min(piece_, size_ - at_);
    data = data_ + at_;
    at_ += size;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t piece_;
  size_t at_ = 0;
};

class Bounded final : public IQPDeflate64Output {
 public:
  bool Put(const uint8_t* data, size_t size) override {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);  // touch every byte
    sum_ += sum;
    total_ += size;
    // Two chunks: past the first hand-over, where the window slides, and no further, since
    // every byte is read here and a stream of long matches makes megabytes from a few bytes.
    return total_ < 2 * TQPDeflate64Decoder::kChunk;
  }

 private:
  size_t total_ = 0;
  uint8_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const size_t pieces[] = {1, 2, 3, 7, 64, 4093, size_t{1} << 20};
  Pieces input(data + 1, size - 1, pieces[data[0] % 7]);
  Bounded output;
  static TQPDeflate64Decoder decoder;
  static_cast<void>(decoder.Decode(input, output));
  return 0;
}
