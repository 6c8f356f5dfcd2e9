// The item decoder: the read, decrypt, inflate-or-copy, write and check stages of one item.
#include "archive/extract/item_decoder.h"

#include <algorithm>
#include <utility>

#include "archive/crypt/item_decryptor.h"
#include "archive/extract/decrypt_ahead.h"
#include "archive/extract/deflate64.h"
#include "archive/extract/inflater.h"
#include "archive/extract/whole_inflate.h"
#include "archive/format/crc32.h"
#include "archive/io/stream.h"
#include "platform/threads.h"

namespace {

constexpr size_t kStoredPiece = 0xFFFF;
// Inflating ahead on the second core pays off once an item spans several output chunks;
// below that the hand-over between threads would cost more than it saves. The same second
// core decrypts ahead.
constexpr uint64_t kAheadThreshold = 2 * TQPInflater::kOutputChunk;

// Only an item whose data is one input block: zlib's calls over that block are known from the
// output alone (EmitWhole), so the events are the same whichever inflater ran. Over several
// blocks they depend on where each block's input ends inside the stream, which a whole-buffer
// inflater cannot tell.
bool FitsWhole(const TQPDecodeJob& job) {
  return job.Method == TQPItemMethod::Deflate && job.CompressedSize > 0 &&
         job.CompressedSize <= TQPInflater::kInputBlock && job.UncompressedSize <= TQPItemDecoder::kWholeItemLimit;
}

bool CanInflateAhead() {
  static const bool multiCore = qp::platform::ProcessorCount() > 1;
  return multiCore;
}

// After the last block: a plain item is proven by its CRC-32; an encrypted one by what its
// scheme stores right behind the data (possibly on the next volume; an archive that ends
// before it cannot prove the item) and, where the scheme relies on it, the CRC-32.
bool Proven(IQPItemDecryptor* decrypt, IQPBlockSource& source, uint32_t crc, uint32_t storedCrc) {
  if (!decrypt) return crc == storedCrc;
  uint8_t trailer[IQPItemDecryptor::kMaxTrailerSize];
  const size_t size = std::min(decrypt->TrailerSize(), sizeof trailer);
  if (size > 0 && !source.ReadBlock(trailer, size)) return false;
  if (!decrypt->Verify({trailer, size})) return false;
  return !decrypt->ComparesCrc() || crc == storedCrc;
}

// Ends the inflater's stream however the item's loop is left.
struct EndOnExit {
  TQPInflater& z;
  ~EndOnExit() { z.End(); }
};

// Whatever way the loop is left, the decrypt-ahead worker is done with the buffers and the
// decryptor before they go.
struct WaitOnExit {
  TQPDecryptAhead* pipe;
  ~WaitOnExit() {
    if (!pipe) return;
    try {
      pipe->Wait();
    } catch (...) {
      // Only a failure of work whose result is no longer wanted.
    }
  }
};

}  // namespace

TQPDecodeResult QPDecodeResultOf(const EStreamIOError& failure) {
  return {failure.IsRead ? TQPDecodeStatus::ReadFailed : TQPDecodeStatus::WriteFailed, failure.SystemError};
}

TQPDecodeResult TQPItemDecoder::Decode(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                       IQPDecodeSink& sink) {
  try {
    return {Run(job, source, decrypt, sink), 0};
  } catch (const EStreamIOError& e) {
    return QPDecodeResultOf(e);
  }
}

TQPDecodeStatus TQPItemDecoder::Run(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                    IQPDecodeSink& sink) {
  if (job.Method == TQPItemMethod::Deflate64) return RunDeflate64(job, source, decrypt, sink);
  if (FitsWhole(job)) return RunWhole(job, source, decrypt, sink);
  TQPInflater& z = inflater_;
  if (!z.Begin(job.CompressedSize)) return TQPDecodeStatus::Damaged;
  const EndOnExit endOnExit{z};

  const bool ahead = inflateAhead_ && job.Method != TQPItemMethod::Stored && job.UncompressedSize > kAheadThreshold && CanInflateAhead();
  // With more than one block to decrypt, the next block is read and decrypted on the second
  // core while this one is inflated, alternating between two input buffers.
  TQPDecryptAhead* pipe = decryptAhead_ != nullptr && decrypt != nullptr &&
                                  job.CompressedSize > TQPInflater::kInputBlock && CanInflateAhead()
                              ? decryptAhead_
                              : nullptr;
  const WaitOnExit waitOnExit{pipe};
  uint8_t* const input = z.Input(job.CompressedSize);
  uint8_t* const inputs[2] = {input, pipe ? pipe->Spare() : input};
  // The block at `at` in input `slot`: the first deflate block leaves room for a two-byte
  // zlib header in front, so that the default initialisation reads the raw stream (its
  // missing trailer is left to the checks below).
  auto blockAt = [&](uint64_t at, int slot) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(TQPInflater::kInputBlock, job.CompressedSize - at));
    return std::pair<uint8_t*, size_t>{inputs[slot] + (job.Method != TQPItemMethod::Stored && at == 0 ? 2 : 0), n};
  };

  Totals totals;
  uint64_t consumed = 0;
  int slot = 0;
  bool nextMissing = false;  // the archive ended inside the block read ahead
  if (pipe && job.CompressedSize > 0) {
    const auto [data, n] = blockAt(0, 0);
    if (!source.ReadBlock(data, n)) return TQPDecodeStatus::Truncated;
    pipe->Start(*decrypt, data, n);
  }
  while (consumed < job.CompressedSize) {
    auto [block, n] = blockAt(consumed, slot);
    if (pipe) {
      pipe->Wait();
      const uint64_t following = consumed + n;
      if (following < job.CompressedSize) {
        const auto [data, count] = blockAt(following, 1 - slot);
        if (source.ReadBlock(data, count))
          pipe->Start(*decrypt, data, count);
        else
          nextMissing = true;  // reported once this block's output is written, as without the pipe
      }
    } else {
      if (!source.ReadBlock(block, n)) return TQPDecodeStatus::Truncated;
      if (decrypt) decrypt->DecryptInPlace({block, n});
    }

    const TQPDecodeStatus status = DecodeBlock(job, block, n, consumed, ahead, sink, totals);
    if (status != TQPDecodeStatus::Done) return status;
    if (nextMissing) return TQPDecodeStatus::Truncated;
    consumed += n;
    if (pipe) slot = 1 - slot;
  }

  return Conclude(job, source, decrypt, totals);
}

TQPDecodeStatus TQPItemDecoder::Conclude(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                         const Totals& totals) {
  if (totals.produced != job.UncompressedSize) return TQPDecodeStatus::Damaged;
  if (!job.CheckIntegrity) return TQPDecodeStatus::Done;
  return Proven(decrypt, source, ~totals.crc, job.StoredCrc) ? TQPDecodeStatus::Done : TQPDecodeStatus::CheckFailed;
}

TQPDecodeStatus TQPItemDecoder::RunWhole(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                         IQPDecodeSink& sink) {
  const auto size = static_cast<size_t>(job.CompressedSize);
  // Room for the two zlib header bytes in front, should zlib inflate it.
  const std::unique_ptr<uint8_t[]> input(new uint8_t[size + 2]);
  uint8_t* const data = input.get() + 2;
  if (!source.ReadBlock(data, size)) return TQPDecodeStatus::Truncated;
  if (decrypt) decrypt->DecryptInPlace({data, size});
  Totals totals;
  TQPDecodeStatus status = TQPDecodeStatus::Done;
  const TQPWholeOutput whole = QPWholeInflateEnabled() ? QPInflateWhole(data, size, job.UncompressedSize) : TQPWholeOutput{};
  if (whole.bytes) {
    status = EmitWhole(job, whole.bytes.get(), whole.trailerRoom, sink, totals);
  } else {
    // Damaged, or another size than stored: zlib's calls show where, as they always did.
    TQPInflater& z = inflater_;
    if (!z.Begin(job.CompressedSize)) return TQPDecodeStatus::Damaged;
    const EndOnExit endOnExit{z};
    const bool ahead = inflateAhead_ && job.UncompressedSize > kAheadThreshold && CanInflateAhead();
    status = DecodeBlock(job, data, size, 0, ahead, sink, totals);
  }
  if (status != TQPDecodeStatus::Done) return status;
  return Conclude(job, source, decrypt, totals);
}

TQPDecodeStatus TQPItemDecoder::EmitWhole(const TQPDecodeJob& job, const uint8_t* output, bool streamEnds,
                                          IQPDecodeSink& sink, Totals& totals) {
  for (uint64_t produced = 0;;) {
    if (!sink.Progress(produced)) return TQPDecodeStatus::Cancelled;
    const auto size = static_cast<size_t>(std::min<uint64_t>(TQPInflater::kOutputChunk, job.UncompressedSize - produced));
    const TQPDecodeStatus status = Emit(job, output + produced, size, sink, totals);
    if (status != TQPDecodeStatus::Done) return status;
    produced += size;
    // A full output makes zlib call again, unless that output ended the stream.
    if (size < TQPInflater::kOutputChunk || (streamEnds && produced == job.UncompressedSize))
      return TQPDecodeStatus::Done;
  }
}

namespace {

// The item's data for the Deflate64 decoder, one input block at a time, decrypted.
class TQPPulledInput final : public IQPDeflate64Input {
 public:
  TQPPulledInput(uint64_t size, uint8_t* buffer, IQPBlockSource& source, IQPItemDecryptor* decrypt)
      : size_(size), buffer_(buffer), source_(source), decrypt_(decrypt) {}

  bool Pull(const uint8_t*& data, size_t& size) override {
    if (consumed_ >= size_ || ended_) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(TQPInflater::kInputBlock, size_ - consumed_));
    if (!source_.ReadBlock(buffer_, n)) {
      ended_ = true;  // the archive ends inside the item's data
      return false;
    }
    if (decrypt_) decrypt_->DecryptInPlace({buffer_, n});
    consumed_ += n;
    data = buffer_;
    size = n;
    return true;
  }
  bool Ended() const { return ended_; }

 private:
  const uint64_t size_;
  uint8_t* const buffer_;
  IQPBlockSource& source_;
  IQPItemDecryptor* const decrypt_;
  uint64_t consumed_ = 0;
  bool ended_ = false;
};

}  // namespace

// The decoder's output: progress before each chunk, then the one place output is written.
class TQPItemDecoder::Deflate64Output final : public IQPDeflate64Output {
 public:
  Deflate64Output(const TQPDecodeJob& job, IQPDecodeSink& sink, Totals& totals)
      : job_(job), sink_(sink), totals_(totals) {}
  bool Put(const uint8_t* data, size_t size) override {
    status = sink_.Progress(totals_.produced) ? Emit(job_, data, size, sink_, totals_) : TQPDecodeStatus::Cancelled;
    return status == TQPDecodeStatus::Done;
  }
  TQPDecodeStatus status = TQPDecodeStatus::Done;

 private:
  const TQPDecodeJob& job_;
  IQPDecodeSink& sink_;
  Totals& totals_;
};

TQPDecodeStatus TQPItemDecoder::RunDeflate64(const TQPDecodeJob& job, IQPBlockSource& source,
                                             IQPItemDecryptor* decrypt, IQPDecodeSink& sink) {
  uint8_t* const buffer = inflater_.Input(job.CompressedSize);
  TQPPulledInput input(job.CompressedSize, buffer, source, decrypt);
  Totals totals;
  Deflate64Output output(job, sink, totals);
  switch (inflater_.Deflate64().Decode(input, output)) {
    case TQPDeflate64Status::Done:
      break;
    case TQPDeflate64Status::Stopped:
      return output.status;
    case TQPDeflate64Status::Truncated:
      return input.Ended() ? TQPDecodeStatus::Truncated : TQPDecodeStatus::Damaged;
    case TQPDeflate64Status::Damaged:
      return TQPDecodeStatus::Damaged;
  }
  // The rest of the item's data, if the stream ended early: the trailer follows all of it, and
  // an authentication code covers all of it.
  const uint8_t* rest = nullptr;
  for (size_t n = 0; input.Pull(rest, n);) {
  }
  if (input.Ended()) return TQPDecodeStatus::Truncated;
  return Conclude(job, source, decrypt, totals);
}

TQPDecodeStatus TQPItemDecoder::DecodeBlock(const TQPDecodeJob& job, uint8_t* block, size_t length, uint64_t consumed,
                                            bool ahead, IQPDecodeSink& sink, Totals& totals) {
  if (job.Method == TQPItemMethod::Stored) return CopyBlock(job, block, length, consumed, sink, totals);
  if (consumed == 0) {
    // The room left in front of the first block takes a zlib header.
    block -= 2;
    block[0] = 0x78;
    block[1] = 0x01;
    length += 2;
  }
  return InflateBlock(job, block, length, consumed, ahead, sink, totals);
}

TQPDecodeStatus TQPItemDecoder::InflateBlock(const TQPDecodeJob& job, const uint8_t* block, size_t length,
                                             uint64_t consumed, bool ahead, IQPDecodeSink& sink, Totals& totals) {
  TQPInflater& z = inflater_;
  z.StartBlock(block, length, ahead);
  TQPDecodeStatus status = TQPDecodeStatus::Done;
  uint64_t blockProduced = 0;
  for (;;) {
    if (!sink.Progress(consumed + blockProduced)) {
      status = TQPDecodeStatus::Cancelled;
      break;
    }
    const TQPInflater::Chunk c = z.Next();
    if (c.result < 0) {
      z.Release();
      // Out of input with nothing to do is the end of the block, not an error.
      if (!(!c.inputLeft && c.result == Z_BUF_ERROR)) status = TQPDecodeStatus::Damaged;
      break;
    }
    status = Emit(job, c.data, c.size, sink, totals);
    z.Release();
    if (status != TQPDecodeStatus::Done) break;
    blockProduced += c.size;
    if (c.blockDone) break;
  }
  z.StopBlock();
  return status;
}

TQPDecodeStatus TQPItemDecoder::CopyBlock(const TQPDecodeJob& job, const uint8_t* block, size_t length,
                                          uint64_t consumed, IQPDecodeSink& sink, Totals& totals) {
  for (size_t walked = 0; walked < length;) {
    const size_t piece = std::min(kStoredPiece, length - walked);
    const uint8_t* data = block + walked;
    walked += piece;
    if (!sink.Progress(consumed + walked)) return TQPDecodeStatus::Cancelled;
    const TQPDecodeStatus status = Emit(job, data, piece, sink, totals);
    if (status != TQPDecodeStatus::Done) return status;
  }
  return TQPDecodeStatus::Done;
}

TQPDecodeStatus TQPItemDecoder::Emit(const TQPDecodeJob& job, const uint8_t* data, size_t count,
                                     IQPDecodeSink& sink, Totals& totals) {
  // Never more than the stored size: a lying header or a decompression bomb stops here.
  const bool tooLong = count > job.UncompressedSize - totals.produced;
  const size_t keep = tooLong ? static_cast<size_t>(job.UncompressedSize - totals.produced) : count;
  if (keep > 0 && !sink.Write(data, keep)) return TQPDecodeStatus::Cancelled;
  totals.crc = UpdateCrc32(totals.crc, data, keep);
  totals.produced += keep;
  return tooLong ? TQPDecodeStatus::Damaged : TQPDecodeStatus::Done;
}
