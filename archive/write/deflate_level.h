// TQPDeflateLevel: what each of the writer's levels 1 to 12 asks of the compressors. The
// levels follow zip's scale (6 the default, 9 the usual "best", 10 to 12 slower still) while
// the work is libdeflate's, whose levels are tuned differently from zlib's: its 6 searches
// shallower than zlib's 6 and loses to zip on repetitive text, so the default is its 7,
// with a deeper second try for highly repetitive pieces (see piece_deflater.cpp).
#pragma once

// zlib's search, as deflateTune takes it: lazy parsing with these lengths and chain depth.
struct TQPZlibSearch {
  int Good = 0, Lazy = 0, Nice = 0, Chain = 0;
};

struct TQPDeflateLevel {
  int Libdeflate = 6;  // libdeflate's level for every piece
  int Zlib = 6;        // zlib's level where libdeflate is missing
  bool DeepRetry = false;  // a piece packed below 1/8 of its size goes through Retry too
  TQPZlibSearch Retry;     // the second try: zlib with a deep chain
};

// `level` from 1 to 12.
TQPDeflateLevel DeflateLevel(int level);
