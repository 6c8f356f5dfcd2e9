// The writer's piece compression: pieces compressed apart and written one after the other
// must inflate as one stream to the whole input, for every level, for text and for random
// bytes, for pieces of awkward sizes, and whatever bit the previous piece ended on. The default
// level never packs text larger than zlib's level 6 (zip's default, zlib itself the yardstick
// here) wherever it probes or packs again, and level 12 packs smallest.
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

// Generated text of the kinds where the depth of the search for earlier matches decides:
// lines of words from a small vocabulary, sentences repeated in random order (50: packs about
// 1:17, 200: about 1:10), and record-like lines of numbers and names.
std::vector<uint8_t> Text(const std::string& kind, size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> vocabulary = {"work", "as", "that", "if", "so", "our", "License",
                                               "not", "this", "but", "all", "any", "you", "for"};
  auto words = [&](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + vocabulary[random() % vocabulary.size()];
    return text;
  };
  std::vector<std::string> sentences;
  for (int i = 0; i < (kind == "phrases50" ? 50 : 200); ++i) sentences.push_back(words(6 + random() % 7) + ".");
  std::string text;
  while (text.size() < size) {
    if (kind == "words") text += words(5 + random() % 12) + "\n";
    else if (kind == "records")
      text += std::to_string(random() % 100000) + ",2026-" + std::to_string(1 + random() % 12) + "," +
              vocabulary[random() % vocabulary.size()] + "," + std::to_string(random() % 99999) + ".50,paid\n";
    else
      for (unsigned n = 1 + random() % 5; n-- > 0;) text += sentences[random() % sentences.size()] + (n ? " " : "\n");
  }
  return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

size_t ZlibSixSize(const std::vector<uint8_t>& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

TEST(PieceDeflater, DefaultNeverLargerThanZlibSixAndTwelveSmallest) {
  // Items of 300 KB and 1.5 MB are judged by a probe of their start; 100 KB items of repeated
  // sentences are packed whole, and packed again by the deep chain as they pack very small
  // (small items of words alone are not: libdeflate's 6 may lose a few percent there).
  struct Case {
    std::string kind;
    size_t size;
  };
  std::vector<Case> cases = {{"phrases50", 100000}, {"phrases200", 100000}, {"records", 100000}};
  for (const std::string kind : {"words", "phrases50", "phrases200", "records"})
    for (const size_t size : {size_t{300000}, size_t{1500000}}) cases.push_back({kind, size});
  for (const auto& [kind, size] : cases) {
    const std::vector<uint8_t> data = Text(kind, size, static_cast<unsigned>(size));
    const std::vector<uint8_t> standard = InPieces(data, size, 6);
    ASSERT_EQ(Inflate(standard, data.size()), data) << kind << " " << size;
    EXPECT_LE(standard.size(), ZlibSixSize(data)) << kind << " " << size;
    const std::vector<uint8_t> smallest = InPieces(data, size, 12);
    ASSERT_EQ(Inflate(smallest, data.size()), data) << kind << " " << size;
    EXPECT_LE(smallest.size(), standard.size()) << kind << " " << size;
  }
  // A piece that is not the last is packed by the second try as well, and still joins.
  const std::vector<uint8_t> data = Text("phrases50", 600000, 3);
  EXPECT_EQ(Inflate(InPieces(data, 200000, 6), data.size()), data);
}

}  // namespace
