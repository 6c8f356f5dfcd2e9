// TQPPieceDeflater: deflate for the writer, one piece of an item at a time, so that the
// pieces of one large item are compressed on several cores at once. Each piece is compressed
// on its own (no back-references into the previous piece: at pieces of megabytes that costs
// next to nothing) and every piece but the last ends on a byte boundary with the stream still
// open, so that the pieces, written one after the other, form one deflate stream.
// At the default level a large piece is judged by a probe of its start, which picks the
// compressor for it, and a small piece that packs very small (highly repetitive text) is
// packed by zlib's deeper search as well, the smaller kept: see deflate_level.h.
// One deflater per worker thread; it owns its compressors and scratch buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/write/deflate_level.h"

class TQPPieceDeflater {
 public:
  // level 1 to 12, as DeflateLevel maps them.
  explicit TQPPieceDeflater(int level);
  ~TQPPieceDeflater();
  TQPPieceDeflater(const TQPPieceDeflater&) = delete;
  TQPPieceDeflater& operator=(const TQPPieceDeflater&) = delete;

  // Replaces `out` with the deflate bytes of `data`; `last` ends the stream.
  void Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out);

 private:
  enum class Packer { Own, Stronger, Deep };
  Packer Judge(std::span<const uint8_t> data, std::vector<uint8_t>& out);
  void CompressLibdeflate(void* compressor, std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out);
  // `search` null: zlib's own level; set: the level's deeper second try.
  void CompressZlib(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out, const TQPZlibSearch* search);
  size_t StartZlib(std::span<const uint8_t> data, size_t head, std::vector<uint8_t>& out, const TQPZlibSearch* search);
  void FinishZlib(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out);

  TQPDeflateLevel plan_;
  void* libdeflate_ = nullptr;  // libdeflate's compressor at the level's own, where the build has it
  void* stronger_ = nullptr;    // and at the stronger level, made when first needed
  void* zlib_ = nullptr;        // zlib's stream, made when first needed
  std::vector<uint8_t> scratch_;  // the piece inflated again while looking for its last block
  std::vector<uint8_t> other_;    // the second try's output, or a probe's
};
