// The cost of inflating one deflated item whose data is one input block, by two of the item
// decoder's roads: libdeflate over the whole item (what such an item takes when it fits) and
// ISA-L streaming block by block. Prints one line per item size and kind of text: the packed
// size, the ratio, microseconds per item on each road and ISA-L's time over libdeflate's, the
// best of three runs of at least 0.15 s each (CPU time). The text is words drawn from a
// vocabulary of 3000, 60 or 3 random words: packing to about a half, a fifth and a tenth.
#include <time.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/extract/item_decoder.h"
#include "tests/support/memory_block_source.h"

namespace {

class NullSink final : public IQPDecodeSink {
 public:
  bool Write(const uint8_t*, size_t count) override {
    written += count;
    return true;
  }
  bool Progress(uint64_t) override { return true; }
  uint64_t written = 0;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string Text(size_t size, size_t vocabulary, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> words(vocabulary);
  for (std::string& w : words)
    for (size_t n = 2 + rng() % 9; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
  std::string s;
  while (s.size() < size) s += words[rng() % vocabulary] + (rng() % 10 ? " " : "\n");
  s.resize(size);
  return s;
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Microseconds per item. A stored size past the whole-item limit makes the item stream.
double MicrosPerItem(const std::string& packed, uint64_t size, TQPInflaterChoice choice, bool whole) {
  TQPDecoderTools tools;
  TQPDecodeJob job;
  job.Method = TQPItemMethod::Deflate;
  job.CompressedSize = packed.size();
  job.UncompressedSize = whole ? size : TQPItemDecoder::kWholeItemLimit + 1;
  job.CheckIntegrity = false;
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const double start = CpuSeconds();
    long items = 0;
    double now = start;
    do {
      TQPMemoryBlockSource source(packed);
      NullSink sink;
      static_cast<void>(TQPItemDecoder(tools, choice).Decode(job, source, nullptr, sink));
      if (sink.written != size) std::fprintf(stderr, "wrong output size\n");
      ++items;
      now = CpuSeconds();
    } while (now - start < 0.15);
    best = std::min(best, (now - start) / double(items) * 1e6);
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%-10s %6s %9s %6s %12s %12s %9s\n", "size", "words", "packed", "ratio", "libdeflate", "isa-l",
              "isa-l/ld");
  for (size_t size : {1u << 10, 4u << 10, 16u << 10, 64u << 10, 256u << 10, 1u << 20, 2u << 20, 8u << 20, 32u << 20}) {
    for (size_t vocabulary : {3000u, 60u, 3u}) {
      const std::string text = Text(size, vocabulary, static_cast<uint32_t>(size + vocabulary));
      const std::string packed = RawDeflate(text);
      if (packed.size() > TQPInputBuffer::kBlock) continue;
      const double whole = MicrosPerItem(packed, size, TQPInflaterChoice::Auto, true);
      const double isal = MicrosPerItem(packed, size, TQPInflaterChoice::Auto, false);
      std::printf("%-10zu %6zu %9zu %6.2f %10.1fus %10.1fus %8.2fx\n", size, vocabulary, packed.size(),
                  double(size) / double(packed.size()), whole, isal, isal / whole);
    }
  }
}
