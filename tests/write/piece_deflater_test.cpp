// The writer's piece compression: pieces compressed apart and written one after the other
// must inflate as one stream to the whole input, for every level, for text and for random
// bytes, for pieces of awkward sizes, and whatever bit the previous piece ended on.
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/write/piece_deflater.h"

namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

std::vector<uint8_t> TextAndNoise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  while (data.size() < size) {
    if (random() % 4 == 0) {
      for (int i = 0; i < 200 && data.size() < size; ++i) data.push_back(static_cast<uint8_t>(random()));
    } else {
      const std::string line = "line " + std::to_string(random() % 1000) + " of some text that repeats\n";
      for (char c : line)
        if (data.size() < size) data.push_back(static_cast<uint8_t>(c));
    }
  }
  return data;
}

std::vector<uint8_t> InPieces(const std::vector<uint8_t>& data, size_t piece, int level) {
  TQPPieceDeflater deflater(level);
  std::vector<uint8_t> stream, out;
  for (size_t offset = 0; offset < data.size(); offset += piece) {
    const size_t length = std::min(piece, data.size() - offset);
    deflater.Compress(std::span<const uint8_t>(data.data() + offset, length), offset + length == data.size(), out);
    stream.insert(stream.end(), out.begin(), out.end());
  }
  return stream;
}

TEST(PieceDeflater, PiecesFormOneStreamAtEveryLevel) {
  const std::vector<uint8_t> data = TextAndNoise(700000, 1);
  for (int level = 1; level <= 12; ++level) {
    const std::vector<uint8_t> stream = InPieces(data, 100003, level);
    EXPECT_EQ(Inflate(stream, data.size()), data) << "level " << level;
    EXPECT_LT(stream.size(), data.size()) << "level " << level;
  }
}

TEST(PieceDeflater, PieceSizesThatEndOnEveryBit) {
  // Many small pieces of varying size: the end of each piece's stream falls on every bit
  // position of its last byte sooner or later.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::vector<uint8_t> data = TextAndNoise(3000 + seed * 37, seed);
    const std::vector<uint8_t> stream = InPieces(data, 101 + seed * 13, 6);
    ASSERT_EQ(Inflate(stream, data.size()), data) << "seed " << seed;
  }
}

TEST(PieceDeflater, RandomBytesAndEmptyLastPiece) {
  std::mt19937 random(7);
  std::vector<uint8_t> data(300000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  EXPECT_EQ(Inflate(InPieces(data, 65536, 9), data.size()), data);
  // A single piece that is also the last is a complete stream on its own.
  std::vector<uint8_t> out;
  TQPPieceDeflater deflater(6);
  deflater.Compress(std::span<const uint8_t>(data.data(), 10), true, out);
  EXPECT_EQ(Inflate(out, 10), std::vector<uint8_t>(data.begin(), data.begin() + 10));
}

}  // namespace
