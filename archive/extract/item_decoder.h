// TQPItemDecoder: decodes the data of one item, block by block. A block passes through the
// stages in this order: read (across volumes, by the source), decrypt (the item's decryptor,
// for an encrypted item), inflate or copy, and then, for each piece of output, write (to the
// sink), CRC-32 and the count of produced bytes. After the last block come the size check and
// the integrity check. The decoder knows no component: the events and questions live behind
// the source and sink. It owns nothing of an item: source, decryptor and sink are borrowed
// for one Decode; the decoder's buffers and the helper threads are borrowed from the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/base/run_settings.h"
#include "archive/inflate/deflate64.h"
#include "archive/io/block_source.h"
#include "archive/extract/decrypt_ahead.h"
#include "archive/extract/input_buffer.h"
#include "archive/inflate/isal_stream.h"
#include "archive/inflate/whole_inflate.h"
#include "archive/inflate/zlib_stream.h"

class EStreamIOError;
class IQPItemDecryptor;
class TQPRunThreads;
class TQPOutputSteps;

// Where the decoded bytes go, and who hears of the progress.
class IQPDecodeSink {
 public:
  virtual ~IQPDecodeSink() = default;
  // Writes all `count` bytes; false when the user chose to stop (a full disk). A write error
  // that is not a full disk raises EStreamIOError.
  [[nodiscard]] virtual bool Write(const uint8_t* data, size_t count) = 0;
  // `processed` bytes of the item are done; false when the user cancelled.
  [[nodiscard]] virtual bool Progress(uint64_t processed) = 0;
};

// How an item's data is packed.
enum class TQPItemMethod : uint8_t { Stored, Deflate, Deflate64 };

// What the directory says about the data of one item.
struct TQPDecodeJob {
  TQPItemMethod Method = TQPItemMethod::Stored;
  uint64_t CompressedSize = 0;    // bytes to read, without any encryption overhead
  uint64_t UncompressedSize = 0;  // bytes the item must produce
  bool CheckIntegrity = true;     // false for items whose data carries no check we read
  uint32_t StoredCrc = 0;
};

enum class [[nodiscard]] TQPDecodeStatus {
  Done,         // decoded, size and integrity check passed
  Cancelled,    // the user stopped (progress Cancel or a full disk); nothing failed
  Truncated,    // the archive ended before the item's data did
  Damaged,      // inflate failed, or the output did not have the stored size
  CheckFailed,  // the CRC-32 (or the decryptor's own proof) did not match
  ReadFailed,   // the archive could not be read (SystemError holds the cause)
  WriteFailed,  // the destination could not be written, other than a full disk
  Skipped,      // not decoded at all: no password opened the encrypted item (the caller's verdict)
  Unsupported,  // AES of a strength not supported: fails even where damaged data may be kept
};

// The one failure value of decoding an item, inside the run; the run turns it into the
// component's exception in one place.
struct [[nodiscard]] TQPDecodeResult {
  TQPDecodeStatus Status = TQPDecodeStatus::Done;
  int SystemError = 0;  // the platform's error code for ReadFailed and WriteFailed
};

// What decoding keeps across the items of a run, so that memory stays fixed and small items
// pay no allocation; every Decode borrows it.
struct TQPDecoderTools {
  TQPInputBuffer Input;
  TQPZlibStream Zlib;
  std::unique_ptr<TQPIsalStream> Isal;  // made for the run's first item ISA-L streams
  TQPDecryptAhead DecryptAhead;  // the second input buffer, for the block decrypted ahead
  std::unique_ptr<TQPDeflate64Decoder> Deflate64;  // made for the run's first Deflate64 item
  TQPWholeInflater Whole;  // the buffers of items inflated in one call
};

// A read of the archive or a write of the destination that the system refused, as the
// result of decoding: ReadFailed or WriteFailed with the system's cause. Every place that
// decodes (or replays a decode) turns the streams' EStreamIOError into a result through this.
TQPDecodeResult QPDecodeResultOf(const EStreamIOError& failure);

class TQPItemDecoder {
 public:
  // A deflated item whose data is one input block (TQPInputBuffer::kBlock) and whose output
  // fits in this many bytes is inflated in one call (whole_inflate.h); the others stream block
  // by block, through ISA-L where the build has it and the run's choice allows (which then
  // takes the one-block items that pack to more than 40% too), else through zlib.
  static constexpr uint64_t kWholeItemLimit = uint64_t{32} << 20;

  // The buffers are borrowed, so that one set serves every item of a run; so are the run's
  // threads, whose helpers inflate and decrypt a large item ahead. Without threads the
  // decoder keeps to the calling thread (a decode-ahead worker, which is one itself).
  TQPItemDecoder(TQPDecoderTools& tools, TQPInflaterChoice choice, TQPRunThreads* threads = nullptr)
      : tools_(tools), choice_(choice), threads_(threads) {}

  // `decrypt` is null for an item that is not encrypted; otherwise it has accepted a password,
  // and the bytes its scheme stores behind the data are read from `source` after the last
  // block.
  [[nodiscard]] TQPDecodeResult Decode(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                       IQPDecodeSink& sink);

 private:
  TQPDecodeStatus Run(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                      IQPDecodeSink& sink);
  // A deflated item read as one block: inflated whole, or by zlib over that one block, with
  // the same calls on the sink either way.
  TQPDecodeStatus RunWhole(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                           IQPDecodeSink& sink);
  // Whether the item is inflated whole (whole_inflate.h); if not, whether ISA-L streams it
  // (where the build has it and the run's choice allows) or zlib.
  bool InflatedWhole(const TQPDecodeJob& job);
  // The item's streaming inflater begins (false when zlib refuses to start).
  bool BeginStream(const TQPDecodeJob& job);
  // After the last block: the size, then the integrity check.
  static TQPDecodeStatus Conclude(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                                  const TQPOutputSteps& out);
  // Deflate64 pulls its input and pushes its output: one call over the whole item.
  TQPDecodeStatus RunDeflate64(const TQPDecodeJob& job, IQPBlockSource& source, IQPItemDecryptor* decrypt,
                               IQPDecodeSink& sink);
  // One block of the item's data (decrypted), `consumed` bytes into it: inflated or copied.
  TQPDecodeStatus DecodeBlock(const TQPDecodeJob& job, uint8_t* block, size_t length, uint64_t consumed,
                              qp::platform::Worker* helper, TQPOutputSteps& out);
  TQPDecodeStatus InflateBlock(const uint8_t* block, size_t length, qp::platform::Worker* helper, TQPOutputSteps& out);
  TQPDecodeStatus InflateBlockIsal(const uint8_t* block, size_t length, TQPOutputSteps& out);
  // The helper that makes zlib's calls of `job` ahead, if it is large enough to gain from one.
  // ISA-L's road keeps to the calling thread: its pieces inflated ahead gained nothing
  // measurable.
  qp::platform::Worker* InflateHelperFor(const TQPDecodeJob& job) const;

  TQPDecoderTools& tools_;
  TQPInflaterChoice choice_;
  TQPRunThreads* threads_;
  bool isal_ = false;  // the item being streamed goes through ISA-L
};
