// The Deflate64 decoder: a bit reader over the pulled input, canonical Huffman codes with a
// lookup table for the short codes, and the block loop writing into a buffer that keeps the
// last 64 KiB as the window whenever it hands a chunk over.
#include "archive/inflate/deflate64.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kFastBits = 10;
constexpr unsigned kMaxBits = 15;
constexpr size_t kBufferSize =
    TQPDeflate64Decoder::kWindow + TQPDeflate64Decoder::kChunk + TQPDeflate64Decoder::kMaxMatch + 16;
// The buffer a decoder starts with: the window, one longest match and as much again. Most
// items are far smaller than a chunk, and a run that meets only those never pays for more.
constexpr size_t kFirstBufferSize = TQPDeflate64Decoder::kWindow + 2 * TQPDeflate64Decoder::kMaxMatch + 16;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                        49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                        2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                        7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a table for the codes of up to kFastBits bits, and the counts and
// sorted symbols that decode the longer ones bit by bit.
struct Code {
  uint16_t fast[1u << kFastBits];  // symbol << 4 | length; 0 where no short code fits
  uint16_t count[kMaxBits + 1];
  uint16_t symbols[288];

  // False when the lengths over-subscribe the code. An incomplete code is accepted: the codes
  // it lacks fail when met.
  bool Build(const uint8_t* lengths, unsigned n) {
    std::fill(std::begin(count), std::end(count), 0);
    for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
    count[0] = 0;
    int left = 1;
    uint16_t offsets[kMaxBits + 2] = {};
    for (unsigned len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
      offsets[len + 1] = static_cast<uint16_t>(offsets[len] + count[len]);
    }
    for (unsigned i = 0; i < n; ++i)
      if (lengths[i] != 0) symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
    std::fill(std::begin(fast), std::end(fast), 0);
    unsigned code = 0, index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len, code <<= 1) {
      for (unsigned k = 0; k < count[len]; ++k, ++code, ++index) {
        unsigned reversed = 0;
        for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        for (unsigned at = reversed; at < (1u << kFastBits); at += 1u << len)
          fast[at] = static_cast<uint16_t>(symbols[index] << 4 | len);
      }
    }
    return true;
  }

  // The symbol at the bottom of `bits` (at least kMaxBits of them), and its length; -1 for a
  // code this one lacks.
  int Decode(uint64_t bits, unsigned& length) const {
    const uint16_t entry = fast[bits & ((1u << kFastBits) - 1)];
    if (entry != 0) {
      length = entry & 15u;
      return entry >> 4;
    }
    int codeValue = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
      codeValue |= static_cast<int>((bits >> (len - 1)) & 1u);
      const int n = count[len];
      if (codeValue - n < first) {
        length = len;
        return symbols[index + (codeValue - first)];
      }
      index += n;
      first = (first + n) << 1;
      codeValue <<= 1;
    }
    return -1;
  }
};

}  // namespace

struct TQPDeflate64Decoder::State {
  IQPDeflate64Input* input = nullptr;
  IQPDeflate64Output* output = nullptr;
  // The bit reader: bits not yet used, lowest first, and the rest of the current piece.
  uint64_t bits = 0;
  unsigned count = 0;
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  bool exhausted = false;  // the input has no more pieces: zero bytes are read instead
  unsigned padded = 0;     // zero bytes read past the input's end
  // The output: bytes before `flushed` were handed over; the kWindow bytes before `kWindow`
  // are the window kept from the previous chunk.
  std::unique_ptr<uint8_t[]> buffer{new uint8_t[kFirstBufferSize]};
  // Output may be put at `at` while it is below `limit`: a chunk is handed over at kWindow +
  // kChunk, and below that the buffer keeps room for a longest match behind `limit`.
  size_t limit = kFirstBufferSize - kMaxMatch - 16;
  size_t at = kWindow;
  size_t flushed = kWindow;
  uint64_t slid = 0;  // bytes moved out of the buffer: all output is `slid + at - kWindow`
  Code literals, distances, lengths;

  void Refill() {
    while (count <= 56) {
      if (end - next >= 8) {
        uint64_t word;
        std::memcpy(&word, next, 8);  // little-endian, as on every target of this engine
        bits |= word << count;
        next += (63 - count) >> 3;
        count |= 56;
        return;
      }
      if (next < end) {
        bits |= static_cast<uint64_t>(*next++) << count;
        count += 8;
        continue;
      }
      size_t size = 0;
      if (!exhausted && input->Pull(next, size)) {
        end = next + size;
        continue;
      }
      exhausted = true;
      ++padded;
      count += 8;
    }
  }
  // True when bits past the input's end were used.
  bool Overrun() const { return exhausted && count < padded * 8; }
  uint32_t Take(unsigned n) {
    const auto value = static_cast<uint32_t>(bits & ((uint64_t{1} << n) - 1));
    bits >>= n;
    count -= n;
    return value;
  }
  int Symbol(const Code& code) {
    unsigned length = 0;
    const int symbol = code.Decode(bits, length);
    if (symbol >= 0) Take(length);
    return symbol;
  }

  // At `limit`: hands the chunk over, or grows the buffer to full size when the chunk is not
  // full yet. The chunks are those of a buffer of full size from the start.
  bool MakeRoom() {
    if (at >= kWindow + kChunk) return Flush();
    // Straight to full size: an item past the first buffer is usually a large one, and fresh
    // pages cost a fault each, so copying into them step by step would cost more than it saves.
    std::unique_ptr<uint8_t[]> full(new uint8_t[kBufferSize]);
    std::memcpy(full.get(), buffer.get(), at);
    buffer = std::move(full);
    limit = kWindow + kChunk;
    return true;
  }

  bool Flush() {
    if (at > flushed && !output->Put(buffer.get() + flushed, at - flushed)) return false;
    const size_t keep = std::min<size_t>(kWindow, at);
    std::memmove(buffer.get() + kWindow - keep, buffer.get() + at - keep, keep);
    slid += at - kWindow;
    at = flushed = kWindow;
    return true;
  }

  // Everything but the buffer, which serves every item.
  void Reset(IQPDeflate64Input& in, IQPDeflate64Output& out) {
    input = &in;
    output = &out;
    bits = 0;
    count = padded = 0;
    next = end = nullptr;
    exhausted = false;
    at = flushed = kWindow;
    slid = 0;
  }

  TQPDeflate64Status Block(bool& last);
  TQPDeflate64Status Stored();
  TQPDeflate64Status Tables();
  TQPDeflate64Status CodeLengths(uint8_t* lengths, unsigned total);
  TQPDeflate64Status Codes();
  void Copy(uint32_t distance, uint32_t length);
};

TQPDeflate64Decoder::TQPDeflate64Decoder() : state_(new State) {}
TQPDeflate64Decoder::~TQPDeflate64Decoder() = default;

TQPDeflate64Status TQPDeflate64Decoder::Decode(IQPDeflate64Input& input, IQPDeflate64Output& output) {
  State& s = *state_;
  s.Reset(input, output);
  for (bool last = false; !last;) {
    const TQPDeflate64Status status = s.Block(last);
    if (status != TQPDeflate64Status::Done) return status;
  }
  if (s.Overrun()) return TQPDeflate64Status::Truncated;
  return s.Flush() ? TQPDeflate64Status::Done : TQPDeflate64Status::Stopped;
}

TQPDeflate64Status TQPDeflate64Decoder::State::Block(bool& last) {
  Refill();
  if (Overrun()) return TQPDeflate64Status::Truncated;
  last = Take(1) != 0;
  switch (Take(2)) {
    case 0:
      return Stored();
    case 1: {
      uint8_t fixed[288 + 32];
      std::fill(fixed, fixed + 144, 8);
      std::fill(fixed + 144, fixed + 256, 9);
      std::fill(fixed + 256, fixed + 280, 7);
      std::fill(fixed + 280, fixed + 288, 8);
      std::fill(fixed + 288, fixed + 320, 5);
      if (!literals.Build(fixed, 288) || !distances.Build(fixed + 288, 32)) return TQPDeflate64Status::Damaged;
      return Codes();
    }
    case 2: {
      const TQPDeflate64Status status = Tables();
      return status == TQPDeflate64Status::Done ? Codes() : status;
    }
    default:
      return TQPDeflate64Status::Damaged;
  }
}

TQPDeflate64Status TQPDeflate64Decoder::State::Stored() {
  Take(count & 7);  // to the byte boundary
  Refill();
  const uint32_t length = Take(16);
  const uint32_t inverse = Take(16);
  if (Overrun()) return TQPDeflate64Status::Truncated;
  if (length != (~inverse & 0xFFFFu)) return TQPDeflate64Status::Damaged;
  for (uint32_t left = length; left > 0;) {
    if (at >= limit && !MakeRoom()) return TQPDeflate64Status::Stopped;
    // Whole bytes still in the bit reader first, then straight from the piece.
    if (count >= 8) {
      buffer[at++] = static_cast<uint8_t>(Take(8));
      --left;
      if (Overrun()) return TQPDeflate64Status::Truncated;
      continue;
    }
    if (next == end) {
      Refill();
      continue;
    }
    // The reader's word refill leaves the following bytes' bits above `count`, to be OR-ed in
    // again unchanged; bytes taken straight from the piece would not match them.
    bits = 0;
    const size_t n = std::min<size_t>({left, static_cast<size_t>(end - next), limit - at});
    std::memcpy(buffer.get() + at, next, n);
    at += n;
    next += n;
    left -= static_cast<uint32_t>(n);
  }
  return TQPDeflate64Status::Done;
}

TQPDeflate64Status TQPDeflate64Decoder::State::Tables() {
  Refill();
  const unsigned literalCount = Take(5) + 257;
  const unsigned distanceCount = Take(5) + 1;
  const unsigned lengthCount = Take(4) + 4;
  if (literalCount > 286) return TQPDeflate64Status::Damaged;
  uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < lengthCount; ++i) {
    Refill();
    codeLengths[kLengthOrder[i]] = static_cast<uint8_t>(Take(3));
  }
  if (Overrun()) return TQPDeflate64Status::Truncated;
  if (!lengths.Build(codeLengths, 19)) return TQPDeflate64Status::Damaged;
  uint8_t all[286 + 32] = {};
  const TQPDeflate64Status status = CodeLengths(all, literalCount + distanceCount);
  if (status != TQPDeflate64Status::Done) return status;
  // Without an end-of-block code no block could ever end.
  if (all[256] == 0) return TQPDeflate64Status::Damaged;
  if (!literals.Build(all, literalCount) || !distances.Build(all + literalCount, distanceCount))
    return TQPDeflate64Status::Damaged;
  return TQPDeflate64Status::Done;
}

TQPDeflate64Status TQPDeflate64Decoder::State::CodeLengths(uint8_t* all, unsigned total) {
  for (unsigned i = 0; i < total;) {
    Refill();
    if (Overrun()) return TQPDeflate64Status::Truncated;
    const int symbol = Symbol(lengths);
    if (symbol < 0) return TQPDeflate64Status::Damaged;
    if (symbol < 16) {
      all[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t value = 0;
    unsigned repeat = 0;
    if (symbol == 16) {
      if (i == 0) return TQPDeflate64Status::Damaged;  // nothing to repeat
      value = all[i - 1];
      repeat = 3 + Take(2);
    } else {
      repeat = symbol == 17 ? 3 + Take(3) : 11 + Take(7);
    }
    if (repeat > total - i) return TQPDeflate64Status::Damaged;
    std::fill(all + i, all + i + repeat, value);
    i += repeat;
  }
  return TQPDeflate64Status::Done;
}

void TQPDeflate64Decoder::State::Copy(uint32_t distance, uint32_t length) {
  uint8_t* to = buffer.get() + at;
  at += length;
  // The match repeats the `distance` bytes before it: they are copied once (source and target
  // meet but do not overlap), and then the part copied so far doubles with each further copy
  // until the length is reached, since the output repeats with that period. A run of a short
  // pattern 65538 bytes long (Deflate64's longest match) costs a few copies, not a step per
  // byte or per word.
  const uint32_t first = std::min(distance, length);
  std::memcpy(to, to - distance, first);
  for (uint32_t done = first; done < length;) {
    const uint32_t n = std::min(done, length - done);
    std::memcpy(to + done, to, n);
    done += n;
  }
}

TQPDeflate64Status TQPDeflate64Decoder::State::Codes() {
  for (;;) {
    if (at >= limit && !MakeRoom()) return TQPDeflate64Status::Stopped;
    Refill();
    if (Overrun()) return TQPDeflate64Status::Truncated;
    int symbol = Symbol(literals);
    if (symbol < 256) {
      if (symbol < 0) return TQPDeflate64Status::Damaged;
      buffer[at++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) return TQPDeflate64Status::Done;
    symbol -= 257;
    if (symbol >= 29) return TQPDeflate64Status::Damaged;
    const uint32_t length = kLengthBase[symbol] + Take(kLengthExtra[symbol]);
    Refill();
    const int code = Symbol(distances);
    if (code < 0) return TQPDeflate64Status::Damaged;
    const uint32_t distance = kDistanceBase[code] + Take(kDistanceExtra[code]);
    if (Overrun()) return TQPDeflate64Status::Truncated;
    // Not further back than the output goes.
    if (distance > slid + at - kWindow) return TQPDeflate64Status::Damaged;
    Copy(distance, length);
  }
}
