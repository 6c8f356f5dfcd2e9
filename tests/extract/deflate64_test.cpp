// The Deflate64 decoder on streams written here bit by bit, so that what sets Deflate64 apart
// from deflate is certain to occur: length code 285 with 16 extra bits, distance codes 30
// and 31, matches reaching across the chunks the decoder hands over. Then damaged streams,
// which must fail without output past the damage, and input cut into pieces of every size.
// Archives written by another program are the end-to-end test's (e2e/deflate64_interop.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/inflate/deflate64.h"

namespace {

// Writes a deflate bit stream: fields lowest bit first, Huffman codes highest bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1u);
  }
  void Code(uint32_t code, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bit((code >> i) & 1u);
  }
  void Align() {
    while (used_ != 0) Bit(0);
  }
  // A fixed-code literal or length symbol.
  void Fixed(unsigned symbol) {
    if (symbol < 144) Code(0x30 + symbol, 8);
    else if (symbol < 256) Code(0x190 + symbol - 144, 9);
    else if (symbol < 280) Code(symbol - 256, 7);
    else Code(0xC0 + symbol - 280, 8);
  }
  void Stored(const std::string& data, bool last) {
    Bits(last ? 1 : 0, 1);
    Bits(0, 2);
    Align();
    Bits(static_cast<uint32_t>(data.size()), 16);
    Bits(static_cast<uint32_t>(~data.size()) & 0xFFFF, 16);
    for (unsigned char c : data) Bits(c, 8);
  }
  std::vector<uint8_t> bytes;

 private:
  void Bit(uint32_t b) {
    if (used_ == 0) bytes.push_back(0);
    bytes.back() |= static_cast<uint8_t>(b << used_);
    used_ = (used_ + 1) & 7;
  }
  unsigned used_ = 0;
};

// Input in pieces of `piece` bytes.
struct PieceInput final : IQPDeflate64Input {
  PieceInput(const std::vector<uint8_t>& d, size_t p) : data(d), piece(p) {}
  bool Pull(const uint8_t*& out, size_t& size) override {
    if (at >= data.size()) return false;
    size = std::min(piece, data.size() - at);
    out = data.data() + at;
    at += size;
    return true;
  }
  const std::vector<uint8_t>& data;
  size_t piece;
  size_t at = 0;
};

struct Collect final : IQPDeflate64Output {
  bool Put(const uint8_t* data, size_t size) override {
    out.append(reinterpret_cast<const char*>(data), size);
    sizes.push_back(size);
    ++puts;
    return puts < stopAfter;
  }
  std::string out;
  std::vector<size_t> sizes;
  size_t puts = 0;
  size_t stopAfter = SIZE_MAX;
};

TQPDeflate64Status Decode64(const std::vector<uint8_t>& stream, std::string& out, size_t piece = 1 << 20,
                            std::vector<size_t>* sizes = nullptr) {
  PieceInput in(stream, piece);
  Collect sink;
  TQPDeflate64Decoder decoder;
  const TQPDeflate64Status status = decoder.Decode(in, sink);
  out = sink.out;
  if (sizes) *sizes = sink.sizes;
  return status;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

// A match in a fixed block: length through code 285 (3 + 16 extra bits) or 257..284, and
// the distance code that holds `distance`.
void Match(BitWriter& w, uint32_t length, uint32_t distance) {
  ASSERT_TRUE(length >= 3 && length <= 65538);
  w.Fixed(285);
  w.Bits(length - 3, 16);
  static const uint32_t base[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
  unsigned code = 31;
  while (base[code] > distance) --code;
  w.Code(code, 5);
  const unsigned extra = code < 4 ? 0 : code / 2 - 1;
  w.Bits(distance - base[code], extra);
}

// Copies as the format defines a match: byte by byte, so overlapping runs repeat.
void Expect(std::string& text, uint32_t length, uint32_t distance) {
  for (uint32_t i = 0; i < length; ++i) text.push_back(text[text.size() - distance]);
}

TEST(Deflate64, LongLengthsFarDistancesAndAnyPieceSize) {
  BitWriter w;
  std::string expected = Noise(60000, 3);
  w.Stored(expected.substr(0, 30000), false);
  w.Stored(expected.substr(30000), false);
  w.Bits(1, 1);  // the last block, fixed codes
  w.Bits(1, 2);
  const std::pair<uint32_t, uint32_t> matches[] = {
      {65538, 32769}, {65538, 65536}, {40000, 49153}, {3, 1}, {300, 7}, {65000, 60001}, {258, 40000}};
  for (int round = 0; round < 20; ++round) {
    for (const auto& [length, distance] : matches) {
      Match(w, length, distance);
      Expect(expected, length, distance);
    }
    w.Fixed('a' + round);
    expected.push_back(static_cast<char>('a' + round));
  }
  w.Fixed(256);
  ASSERT_GT(expected.size(), 3u * TQPDeflate64Decoder::kChunk);  // matches span handed-over chunks
  for (size_t piece : {size_t{1} << 20, size_t{1}, size_t{7}, size_t{4093}}) {
    std::string out;
    std::vector<size_t> sizes;
    EXPECT_EQ(Decode64(w.bytes, out, piece, &sizes), TQPDeflate64Status::Done) << piece;
    EXPECT_TRUE(out == expected) << piece;
    // The buffer starts small and grows, but output is handed over in whole chunks only: at
    // least kChunk each (a match may run past it), the rest at the end.
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
      EXPECT_TRUE(sizes[i] >= TQPDeflate64Decoder::kChunk && sizes[i] <= TQPDeflate64Decoder::kChunk + TQPDeflate64Decoder::kMaxMatch)
          << piece << " " << i << " " << sizes[i];
  }
}

TEST(Deflate64, DamagedAndTruncatedStreamsFail) {
  std::string out;
  {  // a distance reaching before the first byte
    BitWriter w;
    w.Bits(3, 3);
    w.Fixed('x');
    Match(w, 10, 2);
    w.Fixed(256);
    EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Damaged);
  }
  {  // code lengths that over-subscribe the code-length code
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);
    w.Bits(0, 5);
    w.Bits(15, 4);
    for (int i = 0; i < 19; ++i) w.Bits(1, 3);
    EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Damaged);
  }
  {  // block type 3, and a stored block whose length check does not match
    BitWriter w;
    w.Bits(7, 3);
    EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Damaged);
    BitWriter s;
    s.Bits(1, 3);
    s.Align();
    s.Bits(5, 16);
    s.Bits(5, 16);
    EXPECT_EQ(Decode64(s.bytes, out), TQPDeflate64Status::Damaged);
  }
  {  // length symbols 286 and 287 exist in the fixed code but mean nothing
    BitWriter w;
    w.Bits(3, 3);
    w.Fixed('x');
    w.Fixed(286);
    w.Bits(0, 16);
    EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Damaged);
  }
  // Cut anywhere, a stream never passes: no final block, or a block cut inside.
  BitWriter w;
  w.Stored(Noise(5000, 1), false);
  w.Bits(1, 1);
  w.Bits(1, 2);
  Match(w, 70000 - 65536 + 3, 4000);
  w.Fixed(256);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{2000}, w.bytes.size() - 3, w.bytes.size() - 1}) {
    const std::vector<uint8_t> part(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Decode64(part, out), TQPDeflate64Status::Truncated) << cut;
  }
  EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Done);
}

TEST(Deflate64, StopsWhenTheOutputSaysStop) {
  BitWriter w;
  w.Stored("abc", false);
  w.Bits(3, 3);
  for (int i = 0; i < 60; ++i) Match(w, 65538, 3);
  w.Fixed(256);
  PieceInput in(w.bytes, 1 << 20);
  Collect sink;
  sink.stopAfter = 1;
  TQPDeflate64Decoder decoder;
  EXPECT_EQ(decoder.Decode(in, sink), TQPDeflate64Status::Stopped);
  EXPECT_EQ(sink.puts, 1u);
  // The same decoder serves the next item afresh.
  BitWriter next;
  next.Stored("fresh", true);
  PieceInput again(next.bytes, 2);
  Collect second;
  EXPECT_EQ(decoder.Decode(again, second), TQPDeflate64Status::Done);
  EXPECT_EQ(second.out, "fresh");
}

TEST(Deflate64, LongRunsOfShortPatternsRepeatTheirPeriod) {
  // Matches much longer than their distance, for every short distance and for lengths on
  // either side of each doubling of the copied part, as byte-by-byte copying defines them. A
  // fuzzed item of such runs (some MiB of them) once took seconds in the fuzz build.
  for (uint32_t distance = 1; distance <= 17; ++distance) {
    BitWriter w;
    w.Bits(3, 3);
    std::string expected;
    for (uint32_t i = 0; i < distance; ++i) {
      const unsigned char c = static_cast<unsigned char>('a' + i);
      w.Fixed(c);
      expected.push_back(static_cast<char>(c));
    }
    for (const uint32_t length : {3u, distance + 1, 2 * distance, 2 * distance + 1, 4 * distance - 1, 1000u, 65538u}) {
      if (length < 3) continue;
      Match(w, length, distance);
      Expect(expected, length, distance);
    }
    w.Fixed(256);
    std::string out;
    EXPECT_EQ(Decode64(w.bytes, out), TQPDeflate64Status::Done) << distance;
    EXPECT_TRUE(out == expected) << distance;
  }
}

TEST(Deflate64, AReusedDecoderNeverReachesIntoThePreviousItem) {
  // One decoder serves every Deflate64 item of a run: a match of the next item that points
  // before that item's own start is damage, never the previous item's bytes.
  TQPDeflate64Decoder decoder;
  BitWriter first;
  first.Stored(Noise(1000, 5), true);
  PieceInput in(first.bytes, 1 << 20);
  Collect sink;
  ASSERT_EQ(decoder.Decode(in, sink), TQPDeflate64Status::Done);
  for (const uint32_t distance : {1u, 2u}) {
    BitWriter next;
    next.Bits(3, 3);  // the final block, fixed codes
    next.Fixed('x');
    Match(next, 10, distance);
    next.Fixed(256);
    PieceInput again(next.bytes, 1 << 20);
    Collect second;
    if (distance == 1) {
      EXPECT_EQ(decoder.Decode(again, second), TQPDeflate64Status::Done);
      EXPECT_EQ(second.out, std::string(11, 'x'));
    } else {
      EXPECT_EQ(decoder.Decode(again, second), TQPDeflate64Status::Damaged);
    }
  }
}

}  // namespace
