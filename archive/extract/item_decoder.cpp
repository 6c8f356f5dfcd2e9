// The item decoder: the read, decrypt, inflate-or-copy, write and check stages of one item.
#include "archive/extract/item_decoder.h"

#include <algorithm>
#include <utility>

#include "archive/crypt/item_decryptor.h"
#include "archive/extract/run_threads.h"
#include "archive/inflate/deflate64.h"
#include "archive/extract/input_buffer.h"
#include "archive/extract/output_steps.h"
#include "archive/inflate/zlib_stream.h"
#include "archive/inflate/whole_inflate.h"
#include "archive/io/stream.h"

namespace {

// A whole-item output is cut into the outputs zlib's calls give.
static_assert(TQPZlibStream::kOutputChunk == TQPOutputSteps::kChunk, "zlib's calls and the whole output are cut alike");

// Whether ISA-L may stream items, known when building: a build without it (the 32-bit Windows
// programs) links none of its road. A program of a build with it may still leave it out
// (TQPIsalStream::Available).
constexpr bool kIsalBuilt = QP_HAVE_ISAL;

// Inflating ahead on the second core pays off once an item spans several output chunks;
// below that the hand-over between threads would cost more than it saves. The same second
// core decrypts ahead.
constexpr uint64_t kAheadThreshold = 2 * TQPZlibStream::kOutputChunk;

// Only an item whose data is one input block: zlib's calls over that block are known from the
// output alone (TQPOutputSteps::PutWhole), so the events are the same whichever inflater ran. Over several
// blocks they depend on where each block's input ends inside the stream, which a whole-buffer
// inflater cannot tell. Where ISA-L streams, libdeflate keeps the items that pack to 40% or
// less: it inflates those 20 to 45% faster, and ISA-L the rest 5 to 15% faster, whatever
// their size (bench/inflate_crossover.sh).
bool FitsWhole(const TQPDecodeJob& job, bool isalStreams) {
  const bool packsWell = job.UncompressedSize / 5 * 2 >= job.CompressedSize;
  return job.Method == TQPItemMethod::Deflate && job.CompressedSize > 0 && (packsWell || !isalStreams) &&
         job.CompressedSize <= TQPInputBuffer::kBlock && job.UncompressedSize <= TQPItemDecoder::kWholeItemLimit;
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
  TQPZlibStream& z;
  ~EndOnExit() { z.End(); }
};

// Whatever way the loop is left, the decrypt-ahead helper is done with the buffers and the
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
  if (InflatedWhole(job)) return RunWhole(job, source, decrypt, sink);
  if (!BeginStream(job)) return TQPDecodeStatus::Damaged;
  const EndOnExit endOnExit{tools_.Zlib};

  qp::platform::Worker* const helper = InflateHelperFor(job);
  // With more than one block to decrypt, the next block is read and decrypted on a helper
  // while this one is inflated, alternating between two input buffers.
  qp::platform::Worker* const decryptHelper =
      threads_ && decrypt && job.CompressedSize > TQPInputBuffer::kBlock ? threads_->DecryptHelper() : nullptr;
  TQPDecryptAhead* const pipe = decryptHelper ? &tools_.DecryptAhead : nullptr;
  const WaitOnExit waitOnExit{pipe};
  uint8_t* const input = tools_.Input.For(job.CompressedSize);
  uint8_t* const inputs[2] = {input, pipe ? pipe->Spare() : input};
  // The block at `at` in input `slot`: the first deflate block leaves room for a two-byte
  // zlib header in front, so that zlib's default initialisation reads the raw stream (its
  // missing trailer is left to the checks below).
  auto blockAt = [&](uint64_t at, int slot) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(TQPInputBuffer::kBlock, job.CompressedSize - at));
    return std::pair<uint8_t*, size_t>{inputs[slot] + (job.Method != TQPItemMethod::Stored && at == 0 ? 2 : 0), n};
  };

  TQPOutputSteps out(job, sink);
  uint64_t consumed = 0;
  int slot = 0;
  bool nextMissing = false;  // the archive ended inside the block read ahead
  if (pipe && job.CompressedSize > 0) {
    const auto [data, n] = blockAt(0, 0);
    if (!source.ReadBlock(data, n)) return TQPDecodeStatus::Truncated;
    pipe->Start(*decryptHelper, *decrypt, data, n);
  }
  while (consumed < job.CompressedSize) {
    auto [block, n] = blockAt(consumed, slot);
    if (pipe) {
      pipe->Wait();
      const uint64_t following = consumed + n;
      if (following < job.CompressedSize) {
        const auto [data, count] = blockAt(following, 1 - slot);
        if (source.ReadBlock(data, count))
          pipe->Start(*decryptHelper, *decrypt, data, count);
        else
          nextMissing = true;  // reported once this block's output is written, as without the pipe
      }
    } else {
      if (!source.ReadBlock(block, n)) return TQPDecodeStatus::Truncated;
      if (decrypt) decrypt->DecryptInPlace({block, n});
    }

    const TQPDecodeStatus status = DecodeBlock(job, block, n, consumed, helper, out);
    if (status != TQPDecodeStatus::Done) return status;
    if (nextMissing) return TQPDecodeStatus::Truncated;
    consumed += n;
    if (pipe) slot = 1 - slot;
  }

  return Conclude(job, source, decrypt, out);
}

bool TQPItemDecoder::InflatedWhole(const TQPDecodeJob& job) {
  const bool isal = kIsalBuilt && TQPIsalStream::Available() && job.Method == TQPItemMethod::Deflate &&
                    choice_ == TQPInflaterChoice::Auto;
  const bool whole = FitsWhole(job, isal);
  // A whole item that fails is streamed through zlib, which shows where.
  isal_ = isal && !whole;
  return whole;
}

bool TQPItemDecoder::BeginStream(const TQPDecodeJob& job) {
  if (!kIsalBuilt || !isal_) return tools_.Zlib.Begin(job.CompressedSize);
  if (!tools_.Isal) tools_.Isal = std::make_unique<TQPIsalStream>();
  tools_.Isal->Begin(job.CompressedSize);
  return true;
}

TQPDecodeStatus TQPItemDecoder::Conclude(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                         const TQPOutputSteps& out) {
  if (out.Produced() != job.UncompressedSize) return TQPDecodeStatus::Damaged;
  if (!job.CheckIntegrity) return TQPDecodeStatus::Done;
  return Proven(decrypt, source, out.Crc(), job.StoredCrc) ? TQPDecodeStatus::Done : TQPDecodeStatus::CheckFailed;
}

TQPDecodeStatus TQPItemDecoder::RunWhole(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                         IQPDecodeSink& sink) {
  const auto size = static_cast<size_t>(job.CompressedSize);
  TQPWholeInflater& whole = tools_.Whole;
  struct ReleaseOnExit {
    TQPWholeInflater& whole;
    ~ReleaseOnExit() { whole.Release(); }
  } const releaseOnExit{whole};
  // Room for the two zlib header bytes in front, should zlib inflate it.
  uint8_t* const data = whole.InputRoom(size + 2) + 2;
  if (!source.ReadBlock(data, size)) return TQPDecodeStatus::Truncated;
  if (decrypt) decrypt->DecryptInPlace({data, size});
  TQPOutputSteps out(job, sink);
  TQPDecodeStatus status = TQPDecodeStatus::Done;
  const TQPWholeOutput inflated =
      QPWholeInflateEnabled(choice_) ? whole.Inflate(data, size, job.UncompressedSize) : TQPWholeOutput{};
  if (inflated.bytes) {
    if (!out.PutWhole(inflated.bytes, inflated.trailerRoom)) status = out.Status();
  } else {
    // Damaged, or another size than stored: zlib's calls show where, as they always did.
    TQPZlibStream& z = tools_.Zlib;
    if (!z.Begin(job.CompressedSize)) return TQPDecodeStatus::Damaged;
    const EndOnExit endOnExit{z};
    status = DecodeBlock(job, data, size, 0, InflateHelperFor(job), out);
  }
  if (status != TQPDecodeStatus::Done) return status;
  return Conclude(job, source, decrypt, out);
}

namespace {

// The item's data for the Deflate64 decoder, one input block at a time, decrypted.
class TQPPulledInput final : public IQPDeflate64Input {
 public:
  TQPPulledInput(uint64_t size, uint8_t* buffer, IQPBlockSource& source, IQPItemDecryptor* decrypt)
      : size_(size), buffer_(buffer), source_(source), decrypt_(decrypt) {}

  bool Pull(const uint8_t*& data, size_t& size) override {
    if (consumed_ >= size_ || ended_) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(TQPInputBuffer::kBlock, size_ - consumed_));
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

TQPDecodeStatus TQPItemDecoder::RunDeflate64(const TQPDecodeJob& job, IQPBlockSource& source,
                                             IQPItemDecryptor* decrypt, IQPDecodeSink& sink) {
  uint8_t* const buffer = tools_.Input.For(job.CompressedSize);
  TQPPulledInput input(job.CompressedSize, buffer, source, decrypt);
  TQPOutputSteps out(job, sink);
  if (!tools_.Deflate64) tools_.Deflate64 = std::make_unique<TQPDeflate64Decoder>();
  switch (tools_.Deflate64->Decode(input, out)) {
    case TQPDeflate64Status::Done:
      break;
    case TQPDeflate64Status::Stopped:
      return out.Status();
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
  return Conclude(job, source, decrypt, out);
}

qp::platform::Worker* TQPItemDecoder::InflateHelperFor(const TQPDecodeJob& job) const {
  const bool large = job.Method != TQPItemMethod::Stored && !isal_ && job.UncompressedSize > kAheadThreshold;
  return threads_ && large ? threads_->InflateHelper() : nullptr;
}

TQPDecodeStatus TQPItemDecoder::DecodeBlock(const TQPDecodeJob& job, uint8_t* block, size_t length, uint64_t consumed,
                                            qp::platform::Worker* helper, TQPOutputSteps& out) {
  out.BeginBlock(consumed);
  if (job.Method == TQPItemMethod::Stored) return out.Copy(block, length) ? TQPDecodeStatus::Done : out.Status();
  if (kIsalBuilt && isal_) return InflateBlockIsal(block, length, out);
  if (consumed == 0) {
    // The room left in front of the first block takes a zlib header.
    block -= 2;
    block[0] = 0x78;
    block[1] = 0x01;
    length += 2;
  }
  return InflateBlock(block, length, helper, out);
}

TQPDecodeStatus TQPItemDecoder::InflateBlock(const uint8_t* block, size_t length, qp::platform::Worker* helper,
                                             TQPOutputSteps& out) {
  TQPZlibStream& z = tools_.Zlib;
  z.StartBlock(block, length, helper);
  TQPDecodeStatus status = TQPDecodeStatus::Done;
  for (;;) {
    const TQPZlibStream::Chunk c = z.Next();
    if (c.result < 0) {
      // Out of input with nothing to do is the end of the block, not an error.
      if (!out.Announce())
        status = out.Status();
      else if (!(!c.inputLeft && c.result == Z_BUF_ERROR))
        status = TQPDecodeStatus::Damaged;
      break;
    }
    const bool more = out.Put(c.data, c.size);
    if (!more) status = out.Status();
    if (!more || c.blockDone) break;
  }
  z.StopBlock();
  return status;
}

TQPDecodeStatus TQPItemDecoder::InflateBlockIsal(const uint8_t* block, size_t length, TQPOutputSteps& out) {
  TQPIsalStream& stream = *tools_.Isal;
  stream.StartBlock(block, length);
  for (;;) {
    const TQPIsalStream::Piece piece = stream.Next();
    if (piece.failed) return out.PutFailure(piece.data, piece.size, piece.failedAt);
    if (!out.PutBlock(piece.data, piece.size, !piece.more, piece.streamEnds)) return out.Status();
    if (!piece.more) return TQPDecodeStatus::Done;
  }
}
