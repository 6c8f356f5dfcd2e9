// The output rule of every decoder, and the recorded form of its calls.
#include "archive/extract/output_steps.h"

#include <algorithm>

#include "archive/format/crc32.h"
#include "archive/io/stream.h"

// The progress is the compressed bytes before this block plus what the block has output so far: a
// block begun at 1048576 consumed bytes with 300 bytes already output gives Progress(1048876).
// Once the status is not Done, nothing more is reported.
bool TQPOutputSteps::Announce() {
  if (status_ != TQPDecodeStatus::Done) return false;
  if (sink_.Progress(base_ + produced_ - blockStart_)) return true;
  status_ = TQPDecodeStatus::Cancelled;
  return false;
}

bool TQPOutputSteps::Write(const uint8_t* data, size_t size) {
  if (status_ != TQPDecodeStatus::Done) return false;
  // Never more than the stored size: a lying header or a decompression bomb stops here.
  const bool tooLong = size > job_.UncompressedSize - produced_;
  const size_t keep = tooLong ? static_cast<size_t>(job_.UncompressedSize - produced_) : size;
  if (keep > 0 && !sink_.Write(data, keep)) {
    status_ = TQPDecodeStatus::Cancelled;
    return false;
  }
  crc_ = UpdateCrc32(crc_, data, keep);
  produced_ += keep;
  if (tooLong) status_ = TQPDecodeStatus::Damaged;
  return !tooLong;
}

bool TQPOutputSteps::Copy(const uint8_t* data, size_t size) {
  // walked is advanced first so that each progress already includes its piece: 70000 bytes go as
  // 65535 then 4465.
  for (size_t walked = 0; walked < size;) {
    const size_t piece = std::min(kStoredPiece, size - walked);
    walked += piece;
    // Stored data counts the piece in the progress before writing it.
    if (!sink_.Progress(base_ + produced_ - blockStart_ + piece)) {
      status_ = TQPDecodeStatus::Cancelled;
      return false;
    }
    if (!Write(data + walked - piece, piece)) return false;
  }
  return true;
}

bool TQPOutputSteps::PutBlock(const uint8_t* output, size_t size, bool blockEnds, bool streamEnds) {
  // A block that is not yet over leaves no remainder here, as its size is a multiple of kChunk. At
  // the block's end, a short tail is put as one call. A block with no output yet is also put as
  // one call, which is empty. So 2.5 MiB gives two full calls and one of 0.5 MiB, while exactly 2
  // MiB gives two full calls and then an empty call, unless the stream ended.
  size_t at = 0;
  for (; size - at >= kChunk; at += kChunk)
    if (!Put(output + at, kChunk)) return false;
  if (!blockEnds) return true;
  if (at < size || produced_ == blockStart_) return Put(output + at, size - at);
  // A full output makes zlib call again, unless that output ended the stream.
  return streamEnds || Put(output, 0);
}

bool TQPOutputSteps::PutWhole(const uint8_t* output, bool streamEnds) {
  BeginBlock(0);
  return PutBlock(output, static_cast<size_t>(job_.UncompressedSize), true, streamEnds);
}

TQPDecodeStatus TQPOutputSteps::PutFailure(const uint8_t* output, size_t size, uint64_t failedAt) {
  // The calls before the failing one, each a full output.
  const uint64_t before = failedAt == 0 ? 0 : (failedAt - 1) / kChunk;
  for (uint64_t at = 0; at / kChunk < before && at + kChunk <= size; at += kChunk)
    if (!Put(output + at, kChunk)) return status_;
  return Announce() ? TQPDecodeStatus::Damaged : status_;
}

void TQPRecordedSteps::Reset(uint8_t* bytes, uint64_t capacity, const std::atomic<bool>* stop) {
  calls_.clear();
  bytes_ = bytes;
  capacity_ = capacity;
  filled_ = 0;
  stop_ = stop;
}

void TQPRecordedSteps::Clear() {
  calls_ = {};
  Reset(nullptr, 0);
}

bool TQPRecordedSteps::Write(const uint8_t* data, size_t count) {
  // A write past the buffer, or one made after a stop, is refused rather than recorded.
  if ((stop_ && stop_->load(std::memory_order_relaxed)) || count > capacity_ - filled_) return false;
  std::copy(data, data + count, bytes_ + filled_);
  filled_ += count;
  calls_.push_back({true, count});
  return true;
}

bool TQPRecordedSteps::Progress(uint64_t processed) {
  if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
  calls_.push_back({false, processed});
  return true;
}

TQPDecodeResult TQPRecordedSteps::Play(IQPDecodeSink& sink, TQPDecodeStatus verdict) const {
  try {
    // The bytes are replayed in the order they were recorded, each write moving on by its recorded
    // count.
    const uint8_t* at = bytes_;
    for (const Call& call : calls_) {
      const bool more = call.write ? sink.Write(at, static_cast<size_t>(call.value)) : sink.Progress(call.value);
      if (!more) return {TQPDecodeStatus::Cancelled, 0};
      if (call.write) at += call.value;
    }
  } catch (const EStreamIOError& e) {
    return QPDecodeResultOf(e);
  }
  return {verdict, 0};
}
