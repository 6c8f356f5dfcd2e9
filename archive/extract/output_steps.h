// TQPOutputSteps: the one rule by which a decoder's output becomes the sink's Progress and
// Write calls, whichever decoder made it (zlib streaming, ISA-L streaming, libdeflate whole,
// Deflate64, a plain copy). The calls are those zlib's inflate makes over the item's data read
// in 1 MiB blocks: before each output of an inflate call a Progress of the block's input offset
// plus the output of the block so far, then the output written. The output of another
// inflater is cut into the calls zlib would have made over the same block, so the events never
// tell which inflater ran. It is also the one place output is written, checked against the
// stored size and counted.
//
// TQPRecordedSteps keeps those calls made on a worker, with the bytes, and makes them again on
// the loop's real sink later.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/inflate/deflate64.h"
#include "archive/extract/item_decoder.h"

class TQPOutputSteps final : public IQPDeflate64Output {
 public:
  static constexpr size_t kChunk = 0x100000;     // output of one zlib call at most
  static constexpr size_t kStoredPiece = 0xFFFF;  // stored data is written in these

  TQPOutputSteps(const TQPDecodeJob& job, IQPDecodeSink& sink) : job_(job), sink_(sink) {}

  // A block of the item's data begins, `consumed` compressed bytes into it.
  void BeginBlock(uint64_t consumed) {
    base_ = consumed;
    blockStart_ = produced_;
  }
  // The progress step before an output of the block. False once the run is to stop.
  [[nodiscard]] bool Announce();
  // The bytes of one output, never more than the stored size (the rest makes the item
  // damaged). False once stopped; Status() says why.
  [[nodiscard]] bool Write(const uint8_t* data, size_t size);
  // Announce, then Write: one inflate call's output, or one Deflate64 chunk.
  [[nodiscard]] bool Put(const uint8_t* data, size_t size) override { return Announce() && Write(data, size); }
  // Stored data of one block: pieces of kStoredPiece, each counted in the progress before it is
  // written.
  [[nodiscard]] bool Copy(const uint8_t* data, size_t size);
  // Output of the current block from an inflater whose calls are not zlib's, cut as zlib's
  // calls cut it: outputs of kChunk while the block's output lasts, then a short one (which may
  // be empty), or none after a full one that ended the stream. Unless `blockEnds`, the block's
  // output goes on after `size` bytes, a multiple of kChunk. `streamEnds`: zlib saw the
  // stream's end within the block (four bytes followed it there, where zlib looks for its
  // trailer).
  [[nodiscard]] bool PutBlock(const uint8_t* output, size_t size, bool blockEnds, bool streamEnds);
  // The whole output of an item whose data was one block, cut the same way.
  [[nodiscard]] bool PutWhole(const uint8_t* output, bool streamEnds);
  // The inflater failed on a damaged stream `failedAt` bytes past the block's output put so
  // far, of which it delivered the `size` bytes at `output`: the calls zlib makes before the
  // one that fails, then that call's progress step. zlib decodes past a full output until it
  // needs room for a byte, so a bad code or block header right after a full call fails that
  // call, whose output is then not written. (zlib finds a distance too far back only when it
  // copies, in the next call; but such a distance occurs only within the item's first 32 KiB of
  // output, before any full call, so it fails the same call either way.) Damaged, or Cancelled
  // by the sink.
  [[nodiscard]] TQPDecodeStatus PutFailure(const uint8_t* output, size_t size, uint64_t failedAt);

  TQPDecodeStatus Status() const { return status_; }
  uint64_t Produced() const { return produced_; }
  uint32_t Crc() const { return ~crc_; }

 private:
  const TQPDecodeJob& job_;
  IQPDecodeSink& sink_;
  TQPDecodeStatus status_ = TQPDecodeStatus::Done;
  uint64_t base_ = 0;
  uint64_t blockStart_ = 0;
  uint64_t produced_ = 0;
  uint32_t crc_ = 0xFFFFFFFF;
};

// A sink that keeps the calls and bytes in order, in a buffer of the item's stored size that
// the caller provides; Play makes the same calls on another sink, stopping where it says stop.
class TQPRecordedSteps final : public IQPDecodeSink {
 public:
  // `bytes` holds `capacity` bytes; a write past it is refused. `stop` is polled before each
  // call, so that a run that ends stops the recording early.
  void Reset(uint8_t* bytes, uint64_t capacity, const std::atomic<bool>* stop = nullptr);
  bool Write(const uint8_t* data, size_t count) override;
  bool Progress(uint64_t processed) override;
  // The recorded calls on `sink`, then `verdict`; Cancelled when the sink said stop, and a write
  // error of the sink is WriteFailed, as when the decoder writes there itself.
  TQPDecodeResult Play(IQPDecodeSink& sink, TQPDecodeStatus verdict) const;
  void Clear();

 private:
  struct Call {
    bool write;
    uint64_t value;  // bytes written, or the progress
  };
  std::vector<Call> calls_;
  uint8_t* bytes_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t filled_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
};
