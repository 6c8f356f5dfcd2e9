// TQPZlibStream: zlib's inflate stream and its output buffers, reused across the items of a
// run. For large items the next inflate call of a block can run on a helper thread lent by
// the caller while the caller writes, checks and reports the output of the one before (two
// output buffers, handed back and forth); the caller sees the same outputs in the same order
// either way, and every event stays on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <zlib.h>

#include "platform/worker.h"

class TQPZlibStream {
 public:
  static constexpr size_t kOutputChunk = 0x100000;  // output of one inflate call at most

  // The outcome of one inflate call.
  struct Chunk {
    int result = Z_OK;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool inputLeft = false;  // avail_in after the call was not 0
    bool blockDone = false;  // no further call is made for this block
  };

  TQPZlibStream() = default;
  ~TQPZlibStream();
  TQPZlibStream(const TQPZlibStream&) = delete;
  TQPZlibStream& operator=(const TQPZlibStream&) = delete;

  // Per item of `compressedSize` bytes: a fresh inflate stream. False when zlib refuses to
  // initialise. The output buffers need not be larger than the item's data can inflate to:
  // a length and a distance code take two bits at least and give 258 bytes at most, so every
  // input byte yields kMaxExpansion bytes or fewer. A buffer zlib never fills (nor brings
  // within its 258-byte margin) sees the very calls and results of a full one, and the
  // many items of a few KiB need no 1 MiB buffer.
  [[nodiscard]] bool Begin(uint64_t compressedSize);
  // That output room for an item of `compressedSize` bytes: kOutputChunk at most.
  static size_t OutputRoom(uint64_t compressedSize);
  // Stops any call ahead and releases the stream; safe to call when not begun.
  void End();

  // Per block: the next inflate calls read `length` bytes at `data`. With a helper, each call
  // after the first runs on it while the caller handles the one before; the helper is
  // borrowed until StopBlock.
  void StartBlock(const uint8_t* data, size_t length, qp::platform::Worker* helper);
  // The outcome of the next inflate call of the block; its data stays valid until the next
  // call of Next or StopBlock.
  Chunk Next();
  // Abandons the rest of the block (the item is done or being given up).
  void StopBlock();

 private:
  static constexpr uint64_t kMaxExpansion = 1032;

  Chunk InflateInto(int slot);
  void EnsureSlot(int slot);

  std::unique_ptr<uint8_t[]> output_[2];
  size_t outputSize_[2] = {};
  size_t room_ = kOutputChunk;  // output of one call at most, for the current item
  z_stream stream_{};
  bool begun_ = false;
  qp::platform::Worker* helper_ = nullptr;  // for the current block
  int slot_ = 0;  // the output buffer of the next call
  // The call handed to the helper, and its outcome once Wait returned.
  bool handed_ = false;
  qp::platform::HandedOver<Chunk> handedChunk_;
};
