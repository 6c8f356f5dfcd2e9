// The mapping from the writer's levels to libdeflate's and zlib's, chosen by measurement on
// text of several kinds, source code, binaries and already-compressed files against zip -6
// (bench/create_speed.sh): the default must never come out larger than zip's default.
#include "archive/write/deflate_level.h"

#include <algorithm>

TQPDeflateLevel DeflateLevel(int level) {
  TQPDeflateLevel plan;
  if (level <= 5) {
    // The fast end: the libraries' own levels, greedy and lazy parsing with short searches.
    plan.Libdeflate = level;
    plan.Zlib = level;
  } else if (level <= 7) {
    // libdeflate's 6 searches 35 candidates where zlib's searches 128, and on repetitive text
    // (a small vocabulary, repeated sentences) that costs it up to 40% against zip. Its 7
    // (100 candidates) wins everywhere else for about a third more time than its 6; what it
    // still loses on, text that packs below 1/8, zlib packs smaller than zip with a deep
    // chain: searched until a match of 16 bytes, it takes 0.6 to 1.0 of zip's time there and
    // gives 0.67 to 0.97 of its size. Level 7 searches on to 32 bytes (about 1.5 times longer).
    plan.Libdeflate = 7;
    plan.Zlib = level + 1;
    plan.DeepRetry = true;
    plan.Retry = level == 6 ? TQPZlibSearch{4, 4, 16, 2048} : TQPZlibSearch{4, 8, 32, 1024};
  } else {
    // 8 and 9 are libdeflate's lazy2 parser with deep searches; 10 to 12 its near-optimal
    // parser, 12 the smallest output. zlib stops at 9.
    plan.Libdeflate = level;
    plan.Zlib = std::min(level + 1, 9);
  }
  return plan;
}
