// Inflating an item's whole deflate stream in one call, with libdeflate (several times faster
// than zlib's streaming inflate), for items whose data and output both fit in memory. The
// caller makes the same Write and Progress calls afterwards that streaming would have made
// during the decode, so nothing outside can tell which inflater ran. The run's choice of zlib
// turns it off; so does a build without libdeflate (QP_HAVE_LIBDEFLATE=0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/base/run_settings.h"

// Whether whole items go through libdeflate, with the run's choice of inflater.
[[nodiscard]] bool QPWholeInflateEnabled(TQPInflaterChoice choice);

struct TQPWholeOutput {
  std::unique_ptr<uint8_t[]> bytes;  // null when libdeflate did not give exactly the size
  // At least four bytes followed the stream's end, where a zlib trailer would stand: zlib's
  // streaming inflate then reports the stream's end, which decides its last call.
  bool trailerRoom = false;
};

// Inflates the raw deflate stream `data` (`size` bytes) into exactly `outputSize` bytes. Null
// bytes when the stream is damaged or gives another size: the caller streams it through zlib,
// whose calls tell where it fails.
[[nodiscard]] TQPWholeOutput QPInflateWhole(const uint8_t* data, size_t size, uint64_t outputSize);
