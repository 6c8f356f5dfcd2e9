// ISA-L's streaming road against zlib's, the reference: for every intact deflate stream the
// sink sees the same Progress and Write calls with the same arguments and bytes, in the same
// order, and the same verdict, whether the item streams through zlib (the run's choice Zlib) or
// through ISA-L (Auto). The streams are made to meet the places where the two inflaters part:
// block boundaries inside codes (ISA-L reads several codes in one lookup), streams that end
// next to a block boundary with 0 to 6 bytes after them (where zlib looks for its trailer),
// blocks whose output is a whole number of 1 MiB calls, stored blocks. Damaged streams are
// compared too, and how often the calls differ is printed: the two inflaters do not always fail
// at the same byte.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/extract/item_decoder.h"
#include "archive/extract/run_threads.h"
#include "tests/support/memory_block_source.h"
#include "tests/support/zip_builder.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Every call as 'P' or 'W' with its argument, and a CRC-32 of the bytes of each write.
struct Calls {
  std::vector<std::pair<char, uint64_t>> calls;
  std::vector<uint32_t> writes;
  TQPDecodeStatus status = TQPDecodeStatus::Done;
  bool operator==(const Calls&) const = default;
};

class CallLog final : public IQPDecodeSink {
 public:
  bool Write(const uint8_t* data, size_t count) override {
    log.calls.push_back({'W', count});
    log.writes.push_back(static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(count))));
    return true;
  }
  bool Progress(uint64_t processed) override {
    log.calls.push_back({'P', processed});
    return true;
  }
  Calls log;
};

struct Stream {
  std::string name;
  std::string data;      // the item's compressed bytes: the stream and any bytes after it
  uint64_t size = 0;     // the item's stored size
  uint32_t crc = 0;
};

// Each road's tools, kept across the items as the run's loop keeps them.
TQPDecoderTools& ToolsFor(bool isal) {
  static TQPDecoderTools tools[2];
  return tools[isal];
}

// Through zlib, or through ISA-L, each road with its buffers kept across the items, and the
// helper threads, as the run's loop has them.
Calls Decode(const Stream& s, bool isal) {
  static TQPRunThreads threads;
  TQPDecodeJob job;
  job.Method = TQPItemMethod::Deflate;
  job.CompressedSize = s.data.size();
  job.UncompressedSize = s.size;
  job.StoredCrc = s.crc;
  TQPMemoryBlockSource source(s.data);
  CallLog sink;
  const TQPInflaterChoice choice = isal ? TQPInflaterChoice::Auto : TQPInflaterChoice::Zlib;
  TQPItemDecoder decoder(ToolsFor(isal), choice, &threads);
  sink.log.status = decoder.Decode(job, source, nullptr, sink).Status;
  return sink.log;
}

// Text of words from a vocabulary of a few thousand, some far more frequent than others:
// packs to about a third, with literals and matches of every kind.
std::string Words(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> vocabulary(3000);
  for (std::string& w : vocabulary)
    for (size_t n = 1 + rng() % 9; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
  std::string s;
  while (s.size() < size) {
    const uint32_t r = rng();
    s += vocabulary[(r % 3000) * (r % 3000) / 3000];
    s += (r >> 24) < 16 ? ".\n" : " ";
  }
  s.resize(size);
  return s;
}

std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Raw deflate of the parts in turn, each at its own level (0 makes stored blocks); `last`
// false leaves the stream open after a sync flush, at a byte boundary, for blocks of a test's
// own to follow.
std::string Pack(const std::vector<std::pair<const std::string*, int>>& parts, int strategy = Z_DEFAULT_STRATEGY,
                 bool last = true) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, parts[0].second, Z_DEFLATED, -15, 8, strategy), Z_OK);
  size_t total = 0;
  for (const auto& part : parts) total += part.first->size();
  std::string out(deflateBound(&z, static_cast<uLong>(total)) + 1024 * parts.size(), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(deflateParams(&z, parts[i].second, strategy), Z_OK);
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[i].first->data()));
    z.avail_in = static_cast<uInt>(parts[i].first->size());
    const bool end = i + 1 == parts.size();
    EXPECT_EQ(deflate(&z, !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH), end && last ? Z_STREAM_END : Z_OK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Stream Item(std::string name, const std::string& raw, std::string packed, size_t after = 0) {
  for (size_t i = 0; i < after; ++i) packed += static_cast<char>(0xA5 ^ i);
  return {std::move(name), std::move(packed), raw.size(), TestCrc32(raw)};
}

// A one-block item is inflated whole where it fits (and by zlib when that fails): a stored size
// past the whole-item limit makes it stream. Its verdict is then "damaged" on both roads, after
// the same calls.
Stream Streamed(Stream s) {
  if (s.data.size() <= TQPInputBuffer::kBlock) s.size = std::max<uint64_t>(s.size, TQPItemDecoder::kWholeItemLimit + 1);
  return s;
}

// zlib's output from the first `input` bytes of a raw stream.
uint64_t OutputOfPrefix(const std::string& packed, size_t input) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(64 * kMiB, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(std::min(input, packed.size()));
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_NO_FLUSH);
  inflateEnd(&z);
  return z.total_out;
}

void ExpectSameCalls(const std::vector<Stream>& streams) {
  for (const Stream& s : streams) {
    const Calls zlib = Decode(s, false), isal = Decode(s, true);
    EXPECT_TRUE(isal == zlib) << s.name << ": " << isal.calls.size() << " calls against zlib's " << zlib.calls.size();
  }
}

}  // namespace

TEST(InflaterDifferential, SmallStreamsOfEveryKindGiveZlibsCalls) {
  std::vector<Stream> streams;
  uint32_t seed = 1;
  for (size_t size : {0u, 1u, 2u, 3u, 17u, 300u, 4096u, 65535u, 65536u, 200000u, 1100000u}) {
    seed += 4;
    const std::string kinds[] = {Words(size, seed), Noise(size, seed + 1), std::string(size, 'z'),
                                 Words(size / 2, seed + 2) + Noise(size - size / 2, seed + 3)};
    for (const std::string& raw : kinds) {
      for (auto [level, strategy] : {std::pair{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
                                     {9, Z_DEFAULT_STRATEGY}, {6, Z_HUFFMAN_ONLY}, {6, Z_RLE}}) {
        const std::string packed = Pack({{&raw, level}}, strategy);
        for (size_t after : {0u, 3u, 4u}) {
          streams.push_back(Streamed(Item(std::to_string(size) + "/" + std::to_string(level) + "/" +
                                              std::to_string(strategy) + "+" + std::to_string(after),
                                          raw, packed, after)));
        }
      }
    }
  }
  ExpectSameCalls(streams);
}

// The comparisons mean something only where ISA-L streams: in a build that has it, a program
// that does not leave it out (as the self-extractor does) streams a multi-block item through
// it; in one without it, nothing does.
TEST(InflaterDifferential, IsalStreamsWhereTheBuildHasIt) {
  const std::string text = Words(3 * kMiB, 12);
  const Stream s = Item("text", text, Pack({{&text, 6}}));
  ASSERT_GT(s.data.size(), TQPInputBuffer::kBlock);
  EXPECT_EQ(Decode(s, true).status, TQPDecodeStatus::Done);
  EXPECT_EQ(ToolsFor(true).Isal != nullptr, QP_HAVE_ISAL != 0);
}

TEST(InflaterDifferential, MultiBlockStreamsGiveZlibsCalls) {
  const std::string text = Words(12 * kMiB, 7), noise = Noise(3 * kMiB, 8), zeros(33 * kMiB, '\0');
  const std::string mixed = Words(3 * kMiB, 9) + Noise(kMiB, 10) + Words(2 * kMiB, 11);
  std::vector<Stream> streams = {
      Item("text 1", text, Pack({{&text, 1}})),
      Item("text 9", text, Pack({{&text, 9}})),
      Item("text fixed", text, Pack({{&text, 6}}, Z_FIXED)),
      Item("noise", noise, Pack({{&noise, 6}})),
      Item("mixed", mixed, Pack({{&mixed, 6}}), 2),
  };
  // One block of input whose output is 33 whole calls, with and without room for a trailer.
  const std::string zerosPacked = Pack({{&zeros, 9}});
  for (size_t after = 0; after <= 6; ++after)
    streams.push_back(Item("zeros+" + std::to_string(after), zeros, zerosPacked, after));
  ASSERT_GT(streams[0].data.size(), 3 * kMiB);
  ExpectSameCalls(streams);
}

TEST(InflaterDifferential, BlockBoundariesInsideCodesGiveZlibsCalls) {
  // A stored block in front moves the coded stream behind it byte by byte against the block
  // boundaries, which fall inside codes and matches of every kind.
  // Half of it is drawn from four letters, whose short codes ISA-L reads three at a time.
  std::string text = Words(6 * kMiB, 12), letters = Noise(6 * kMiB, 13);
  for (char& c : letters) c = "acgt"[c & 3];
  text += letters;
  const std::string packed = Pack({{&text, 6}});
  std::vector<Stream> streams;
  for (uint16_t shift = 0; shift < 40; ++shift) {
    const std::string front(shift * 7u, 'f');
    const std::string header = {0, static_cast<char>(front.size() & 0xFF), static_cast<char>(front.size() >> 8),
                                static_cast<char>(~front.size() & 0xFF), static_cast<char>(~front.size() >> 8 & 0xFF)};
    streams.push_back(Item("shift " + std::to_string(shift), front + text, header + front + packed));
  }
  ExpectSameCalls(streams);
}

TEST(InflaterDifferential, StreamsEndingNextToABlockBoundary) {
  // Stored filler, then a coded tail: the filler's length moves the stream's end to each byte
  // around the first boundary, coded bits included, with 0 to 6 bytes after it.
  const std::string tail = Words(3000, 21);
  std::vector<Stream> streams;
  for (int offset = -8; offset <= 8; ++offset) {
    const size_t target = TQPInputBuffer::kBlock + offset;
    std::string filler = Noise(target - 1200, 22), raw, packed;
    for (int tries = 0; tries < 8; ++tries) {
      raw = filler + tail;
      packed = Pack({{&filler, 0}, {&tail, 6}});
      if (packed.size() == target) break;
      filler.resize(filler.size() + target - packed.size());
    }
    ASSERT_EQ(packed.size(), target);
    for (size_t after = 0; after <= 6; ++after)
      streams.push_back(Item("end " + std::to_string(offset) + "+" + std::to_string(after), raw, packed, after));
  }
  ExpectSameCalls(streams);
}

TEST(InflaterDifferential, BlocksWhoseOutputIsAWholeNumberOfCalls) {
  // Zeros packed tightly, then stored noise: the zeros' length is moved until the first input
  // block gives exactly 3 (or 4) MiB, so that a full call ends the block in the middle of the
  // stream.
  const std::string noise = Noise(2 * kMiB, 31);
  std::vector<Stream> streams;
  for (uint64_t goal : {3 * kMiB, 4 * kMiB}) {
    std::string zeros(goal - kMiB / 2, '\0'), packed;
    uint64_t output = 0;
    for (int tries = 0; tries < 20 && output != goal; ++tries) {
      packed = Pack({{&zeros, 9}, {&noise, 0}});
      output = OutputOfPrefix(packed, TQPInputBuffer::kBlock);
      zeros.resize(static_cast<size_t>(zeros.size() + goal - output));
    }
    ASSERT_EQ(output, goal);
    streams.push_back(Item("whole " + std::to_string(goal), zeros + noise, packed));
  }
  ExpectSameCalls(streams);
}

namespace {

// Deflate's bit order: values from the low bit up, Huffman codes from their high bit.
class BitWriter {
 public:
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit(value >> i & 1);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit(code >> i & 1);
  }
  std::string Bytes() const { return used_ ? out_ + static_cast<char>(byte_) : out_; }

 private:
  void Bit(uint32_t bit) {
    byte_ |= bit << used_;
    if (++used_ < 8) return;
    out_ += static_cast<char>(byte_);
    byte_ = 0;
    used_ = 0;
  }
  std::string out_;
  uint32_t byte_ = 0;
  int used_ = 0;
};

// A last block that fails: 0 a reserved block type, 1 stored lengths that disagree, 2 a fixed
// block with a literal and then the unused length code 286, 3 one whose first match has the
// unused distance code 30.
std::string BadBlock(int kind) {
  BitWriter bits;
  bits.Put(1, 1);
  bits.Put(kind == 0 ? 3 : kind == 1 ? 0 : 1, 2);
  if (kind == 1) return bits.Bytes() + std::string("\x05\x00\x05\x00", 4) + std::string(16, 'x');
  if (kind == 2) {
    bits.Code(0x30 + 'a', 8);
    bits.Code(0xC0 + 286 - 280, 8);
  } else if (kind == 3) {
    bits.Code(1, 7);  // length 3
    bits.Code(30, 5);
  }
  return bits.Bytes() + std::string(16, '\0');
}

}  // namespace

TEST(InflaterDifferential, AFailureRightAfterAFullCallFailsThatCall) {
  // zlib reads the next block header or code as soon as a call's output is full, so damage
  // found there fails that call and its full output is never written: bad blocks put right
  // at (and next to) 1 or 2 MiB of an input block's output, in the first input block (zeros
  // alone) and in the second (behind stored noise that fills the first).
  const std::string noise = Noise(kMiB + 5000, 51);
  const uint64_t noiseInSecond = noise.size() - OutputOfPrefix(Pack({{&noise, 0}}), TQPInputBuffer::kBlock);
  std::vector<Stream> streams;
  for (bool second : {false, true}) {
    for (int64_t offset : {int64_t{-2}, int64_t{-1}, int64_t{0}, int64_t{1}, static_cast<int64_t>(kMiB)}) {
      for (int kind = 0; kind < 4; ++kind) {
        // The literal of kind 2 comes first: one byte less in front puts its bad code at the
        // same place.
        const int64_t before = second ? static_cast<int64_t>(noiseInSecond) : 0;
        const std::string zeros(static_cast<size_t>(static_cast<int64_t>(kMiB) + offset - (kind == 2) - before), '\0');
        const std::string raw = second ? noise + zeros : zeros;
        const std::string packed = second ? Pack({{&noise, 0}, {&zeros, 9}}, Z_DEFAULT_STRATEGY, false)
                                          : Pack({{&zeros, 9}}, Z_DEFAULT_STRATEGY, false);
        streams.push_back(Streamed(Item(
            "kind " + std::to_string(kind) + (second ? " second " : " first ") + std::to_string(offset), raw,
            packed + BadBlock(kind))));
      }
    }
  }
  ExpectSameCalls(streams);
}

TEST(InflaterDifferential, DamagedStreamsFailAlikeMostly) {
  // Flipped bits next to the block boundaries, anywhere, and in the first block's code tables,
  // and streams cut short, in an item of three input blocks. Where ISA-L and zlib find the
  // damage at another byte (ISA-L takes code tables zlib refuses, and finds some distances too
  // far back a few bytes later), the calls may differ once the two places lie in different
  // 1 MiB calls. The verdict (damaged, cut short, or a CRC that fails) is the same.
  const std::string raw = Words(4 * kMiB, 41) + Noise(kMiB / 2, 42) + Words(3 * kMiB, 43);
  const std::string packed = Pack({{&raw, 6}});
  ASSERT_GT(packed.size(), 2 * kMiB);
  const char* kinds[] = {"near a boundary", "anywhere", "in the code tables", "cut short"};
  std::mt19937 rng(44);
  int differ[4] = {}, runs[4] = {};
  for (int i = 0; i < 160; ++i) {
    const int kind = i % 4;
    Stream s = Item("damaged", raw, packed);
    const size_t at = kind == 0   ? (1 + rng() % 2) * TQPInputBuffer::kBlock - 64 + rng() % 128
                      : kind == 1 ? rng() % s.data.size()
                                  : rng() % 300;
    if (kind == 3)
      s.data.resize(rng() % s.data.size());
    else
      s.data[at] = static_cast<char>(s.data[at] ^ (1 << rng() % 8));
    const Calls zlib = Decode(s, false), isal = Decode(s, true);
    ++runs[kind];
    differ[kind] += !(isal == zlib);
    EXPECT_EQ(zlib.status, isal.status) << i;
  }
  for (int kind = 0; kind < 4; ++kind)
    std::printf("damaged %s: the calls differ in %d of %d streams\n", kinds[kind], differ[kind], runs[kind]);
}
