// The mapping from the writer's levels to libdeflate's and zlib's, chosen by measurement on
// text of several kinds, source code, binaries and already-compressed files against zip -6
// (bench/create_speed.sh): the default must never come out larger than zip's default, and
// take well under half its time.
#include "archive/write/deflate_level.h"

#include <algorithm>

TQPDeflateLevel DeflateLevel(int level) {
  TQPDeflateLevel plan;
  if (level <= 5) {
    // The fast end: the libraries' own levels, greedy and lazy parsing with short searches.
    plan.Libdeflate = level;
    plan.Zlib = level;
  } else if (level <= 7) {
    // libdeflate's 6 searches 35 candidates where zlib's searches 128. On most content it
    // still packs 0.1 to 3% below zip for 0.6 to 0.8 of the time of its 7 (100 candidates),
    // but on text of a small vocabulary it packs 0.2 to 4% above zip, and on repeated
    // sentences up to 18%. The default therefore probes a piece (see piece_deflater.cpp):
    // libdeflate's 6 where it beats zip's search there, its 7 where not, and where the piece
    // is highly repetitive (packs below 1/8), zlib with a 256-deep chain, searched until a
    // match of 16 bytes: 0.55 to 0.9 of zip's time there and 0.85 to 0.95 of its size, faster
    // than libdeflate's 7 and smaller. A deeper chain packs repeated sentences smaller still
    // (down to 0.67 of zip with 2048) but costs a tenth more of the default's whole time there.
    // Level 7 is libdeflate's 7 throughout, and its zlib try searches a 1024-deep chain on to
    // 32 bytes (0.66 to 0.94 of zip's size, at 1.4 to 1.7 times its time).
    plan.Libdeflate = level == 6 ? 6 : 7;
    plan.Stronger = level == 6 ? 7 : 0;
    plan.Zlib = level + 1;
    plan.DeepRetry = true;
    plan.Retry = level == 6 ? TQPZlibSearch{4, 8, 16, 256} : TQPZlibSearch{4, 8, 32, 1024};
  } else {
    // 8 and 9 are libdeflate's lazy2 parser with deep searches; 10 to 12 its near-optimal
    // parser, 12 the smallest output. zlib stops at 9.
    plan.Libdeflate = level;
    plan.Zlib = std::min(level + 1, 9);
  }
  return plan;
}
