// TQPDeflateLevel: what each of the writer's levels 1 to 12 asks of the compressors. The
// levels follow zip's scale (6 the default, 9 the usual "best", 10 to 12 slower still) while
// the work is libdeflate's, whose levels are tuned differently from zlib's: its 6 is the
// fastest that matches zip's 6 on most content but searches shallower than zlib's, and loses
// to zip on text of a small vocabulary and on repeated sentences. So the default packs with
// its 6 where a probe of the piece shows that to beat zip's search, and otherwise with its 7
// or, on highly repetitive text, with zlib's deep search (see piece_deflater.cpp).
#pragma once

// zlib's search, as deflateTune takes it: lazy parsing with these lengths and chain depth.
struct TQPZlibSearch {
  int Good = 0, Lazy = 0, Nice = 0, Chain = 0;
};

struct TQPDeflateLevel {
  int Libdeflate = 6;  // libdeflate's level for a piece
  int Zlib = 6;        // zlib's level where libdeflate is missing
  // libdeflate's level for a piece where a probe shows Libdeflate losing to zip's search
  // (zlib's level 6); 0: Libdeflate for every piece, unprobed.
  int Stronger = 0;
  bool DeepRetry = false;  // highly repetitive pieces go through Retry as well, or instead
  TQPZlibSearch Retry;     // the second try: zlib with a deep chain
};

// `level` from 1 to 12.
TQPDeflateLevel DeflateLevel(int level);
