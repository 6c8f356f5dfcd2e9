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
  const uint8_t* bytes = nullptr;  // null when libdeflate did not give exactly the size
  // At least four bytes followed the stream's end, where a zlib trailer would stand: zlib's
  // streaming inflate then reports the stream's end, which decides its last call.
  bool trailerRoom = false;
};

// One decoder's buffers for whole items, kept from item to item. A run of many items of a
// few MiB would otherwise allocate and free two large blocks per item, and large blocks come
// from and go back to the system: page faults for every fresh page, and under a threaded
// process each return costs every core a flush of its address translations.
class TQPWholeInflater {
 public:
  // Buffers up to this size are kept for the next item; larger ones go with the item.
  static constexpr size_t kKeptBytes = size_t{8} << 20;

  TQPWholeInflater();
  ~TQPWholeInflater();
  TQPWholeInflater(const TQPWholeInflater&) = delete;
  TQPWholeInflater& operator=(const TQPWholeInflater&) = delete;

  // Room for an item's compressed data, `size` bytes, valid until the next call or Release.
  [[nodiscard]] uint8_t* InputRoom(size_t size);
  // Inflates the raw deflate stream `data` (`size` bytes) into exactly `outputSize` bytes,
  // valid until the next call or Release. Null bytes when the stream is damaged or gives
  // another size: the caller streams it through zlib, whose calls tell where it fails.
  [[nodiscard]] TQPWholeOutput Inflate(const uint8_t* data, size_t size, uint64_t outputSize);
  // The item is done: buffers larger than kept are returned.
  void Release();

 private:
  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    uint8_t* Room(size_t wanted);
  };
  Buffer input_, output_;
  struct libdeflate_decompressor* decompressor_ = nullptr;
};
