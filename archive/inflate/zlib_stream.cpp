// The inflate stream, and its next call made on a helper thread.
#include "archive/inflate/zlib_stream.h"

#include <algorithm>

TQPZlibStream::~TQPZlibStream() { End(); }

void TQPZlibStream::EnsureSlot(int slot) {
  if (output_[slot] && outputSize_[slot] >= room_) return;
  output_[slot].reset(new uint8_t[room_]);
  outputSize_[slot] = room_;
}

size_t TQPZlibStream::OutputRoom(uint64_t compressedSize) {
  // Two header bytes go in front of the data, and a few bits of a symbol may still be held
  // from earlier input: three bytes more, and twice zlib's margin of 258 bytes on top.
  const uint64_t most = (std::min<uint64_t>(compressedSize, kOutputChunk) + 3) * kMaxExpansion + 2 * 258;
  return static_cast<size_t>(std::min<uint64_t>(kOutputChunk, most));
}

bool TQPZlibStream::Begin(uint64_t compressedSize) {
  End();
  room_ = OutputRoom(compressedSize);
  stream_ = z_stream{};
  if (inflateInit_(&stream_, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) < 0) return false;
  // The two header bytes put in front of the data make zlib keep an Adler-32 of all output for
  // a trailer that item data never has; the CRC-32 is the check, so zlib is told to skip it.
  inflateValidate(&stream_, 0);
  begun_ = true;
  return true;
}

void TQPZlibStream::End() {
  StopBlock();
  if (begun_) inflateEnd(&stream_);
  begun_ = false;
}

TQPZlibStream::Chunk TQPZlibStream::InflateInto(int slot) {
  uint8_t* out = output_[slot].get();
  stream_.next_out = out;
  stream_.avail_out = static_cast<uInt>(room_);
  Chunk c;
  c.result = inflate(&stream_, Z_NO_FLUSH);
  c.data = out;
  c.size = room_ - stream_.avail_out;
  c.inputLeft = stream_.avail_in != 0;
  const bool outputFull = stream_.avail_out == 0;
  // A full output buffer means another call, even when the input is used up: zlib may hold
  // more output for it.
  c.blockDone = c.result < 0 || c.result == Z_STREAM_END || (!outputFull && !c.inputLeft);
  return c;
}

void TQPZlibStream::StartBlock(const uint8_t* data, size_t length, qp::platform::Worker* helper) {
  StopBlock();
  stream_.next_in = const_cast<Bytef*>(data);
  stream_.avail_in = static_cast<uInt>(length);
  helper_ = helper;
  slot_ = 0;
  EnsureSlot(0);
  if (helper_) EnsureSlot(1);
}

TQPZlibStream::Chunk TQPZlibStream::Next() {
  Chunk c;
  if (handed_) {
    helper_->Wait();
    handed_ = false;
    c = *handedChunk_;
  } else {
    c = InflateInto(slot_);
  }
  slot_ = helper_ ? 1 - slot_ : 0;
  // The caller handles this output while the helper makes the next call into the other buffer.
  if (helper_ && !c.blockDone) {
    const int slot = slot_;
    handed_ = helper_->Hand([this, slot] { *handedChunk_ = InflateInto(slot); });
  }
  return c;
}

void TQPZlibStream::StopBlock() {
  // The stream must not be touched by two threads: a call in progress finishes first.
  if (handed_) helper_->Wait();
  handed_ = false;
  helper_ = nullptr;
}
