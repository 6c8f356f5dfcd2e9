// TQPPieceDeflater: deflate for the writer, one piece of an item at a time, so that the
// pieces of one large item are compressed on several cores at once. Each piece is compressed
// on its own (no back-references into the previous piece: at pieces of megabytes that costs
// next to nothing) and every piece but the last ends on a byte boundary with the stream still
// open, so that the pieces, written one after the other, form one deflate stream.
// One deflater per worker thread; it owns its compressor and scratch buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TQPPieceDeflater {
 public:
  // level 1 to 12 (libdeflate's scale; zlib's deflate, where libdeflate is missing, stops at 9).
  explicit TQPPieceDeflater(int level);
  ~TQPPieceDeflater();
  TQPPieceDeflater(const TQPPieceDeflater&) = delete;
  TQPPieceDeflater& operator=(const TQPPieceDeflater&) = delete;

  // Replaces `out` with the deflate bytes of `data`; `last` ends the stream.
  void Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out);

 private:
  int level_;
  void* compressor_ = nullptr;  // libdeflate's compressor, or zlib's stream
  std::vector<uint8_t> scratch_;  // the piece inflated again while looking for its last block
};
