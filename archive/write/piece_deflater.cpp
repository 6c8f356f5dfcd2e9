// Compressing one piece: libdeflate where the build has it (QP_HAVE_LIBDEFLATE), which only
// writes complete streams; zlib's deflate otherwise, whose sync flush leaves a stream open.
// libdeflate's stream is opened again by walking its blocks with zlib's inflate (Z_BLOCK stops
// at every block boundary), which finds the final block's header bit, and doubles as a check
// that the piece inflates to what was given.
// At the default level a piece is judged by a probe of its start: libdeflate's 6 packs it
// where it beats zip's own search (zlib's 6) on the probe, and where not, libdeflate's 7, or
// zlib's deep chain when the probe packs very small (text of few words and repeated sentences:
// libdeflate's search gives up on such candidates earlier than zip's). A small piece, where
// the probe would cost more than it saves, is packed by the level's libdeflate and, when it
// packs below 1/8 of its size, by zlib's deep chain too, the smaller kept.
#include "archive/write/piece_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "archive/write/write_error.h"

#if QP_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#if QP_HAVE_LIBDEFLATE
namespace {

// A piece of at least kProbeFrom bytes is judged by its first kProbe bytes before it is packed
// once (below that the probe would cost as much as packing the piece twice). The probe packs
// a little worse than the piece, with no history before it: it counts as highly repetitive
// below 1/7 rather than 1/8, and libdeflate's level must beat zip's search on it by 1% (on
// text of a small vocabulary the probe favours libdeflate by up to 0.8%). The deep chain
// takes over when it packs the probe to 90% of libdeflate's size or less, and a probe that
// packs to 90% of its size or more is not compared with zip's search (see Judge).
constexpr size_t kProbe = size_t{64} << 10;
constexpr size_t kProbeFrom = size_t{256} << 10;
constexpr size_t kDenseProbe = 7, kDensePiece = 8;
constexpr size_t kMarginPercent = 99, kDeepPercent = 90, kPackedPercent = 90;

struct BlockWalk {
  size_t finalHeaderBit = 0;  // where the last block's header (its final bit first) starts
  size_t endBit = 0;          // the first bit after the stream
};

// Inflates `stream` into `scratch` block by block; throws when it does not inflate to exactly
// `expected` bytes.
BlockWalk WalkBlocks(const std::vector<uint8_t>& stream, size_t size, std::vector<uint8_t>& scratch, size_t expected) {
  scratch.resize(expected + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw EQPWriteError("cannot start inflating a compressed piece");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(size);
  z.next_out = scratch.data();
  z.avail_out = static_cast<uInt>(scratch.size());
  BlockWalk walk;
  size_t boundary = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    result = inflate(&z, Z_BLOCK);
    // zlib reports the bits it holds unused (below 64, under the flags), which may be more than a byte.
    const size_t bit = (size - z.avail_in) * 8 - static_cast<size_t>(z.data_type & 63);
    // Z_BLOCK stops after each block, the last one too, before zlib skips the padding bits
    // up to the byte boundary: where the last block ends is where the next piece's header goes.
    if (result == Z_STREAM_END) walk.finalHeaderBit = boundary;
    else if (result == Z_OK && (z.data_type & 128) && (z.data_type & 64)) walk.endBit = bit;
    else if (result == Z_OK && (z.data_type & 128)) boundary = bit;  // the next header starts here
  }
  const size_t produced = scratch.size() - z.avail_out;
  inflateEnd(&z);
  if (result != Z_STREAM_END || produced != expected) throw EQPWriteError("a compressed piece does not inflate back");
  return walk;
}

}  // namespace
#endif

namespace {

z_stream* NewZlibStream(int level) {
  auto* z = new z_stream{};
  if (deflateInit2(z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete z;
    throw std::bad_alloc();
  }
  return z;
}

#if QP_HAVE_LIBDEFLATE
libdeflate_compressor* NewLibdeflate(int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) throw std::bad_alloc();
  return c;
}
#endif

}  // namespace

TQPPieceDeflater::TQPPieceDeflater(int level) : plan_(DeflateLevel(level)) {
#if QP_HAVE_LIBDEFLATE
  libdeflate_ = NewLibdeflate(plan_.Libdeflate);
#else
  zlib_ = NewZlibStream(plan_.Zlib);
#endif
}

TQPPieceDeflater::~TQPPieceDeflater() {
#if QP_HAVE_LIBDEFLATE
  libdeflate_free_compressor(static_cast<libdeflate_compressor*>(libdeflate_));
  libdeflate_free_compressor(static_cast<libdeflate_compressor*>(stronger_));
#endif
  if (zlib_) {
    deflateEnd(static_cast<z_stream*>(zlib_));
    delete static_cast<z_stream*>(zlib_);
  }
}

// With libdeflate, zlib packs only the probe as zip would (`search` null: zlib's level 6, which
// deflateReset puts back) and the second try (`search` set, after every reset). A level of 4 or
// more keeps zlib's lazy parser, which deflateTune then adjusts. The first `head` bytes are
// packed on their own and end a block (not on a byte boundary: the stream stays as compact),
// so that what they pack to is known before the rest is packed on; returns the bytes so far.
size_t TQPPieceDeflater::StartZlib(std::span<const uint8_t> data, size_t head, std::vector<uint8_t>& out,
                                   const TQPZlibSearch* search) {
  if (!zlib_) zlib_ = NewZlibStream(libdeflate_ ? 6 : plan_.Zlib);
  auto* z = static_cast<z_stream*>(zlib_);
  deflateReset(z);
  if (search) deflateTune(z, search->Good, search->Lazy, search->Nice, search->Chain);
  // Room for the ends of the head's block and of the sync flush besides deflate's own bound.
  out.resize(deflateBound(z, static_cast<uLong>(data.size())) + 32);
  z->next_in = const_cast<Bytef*>(data.data());
  z->avail_in = static_cast<uInt>(head);
  z->next_out = out.data();
  z->avail_out = static_cast<uInt>(out.size());
  if (head > 0 && (deflate(z, Z_BLOCK) != Z_OK || z->avail_in != 0)) throw EQPWriteError("deflate failed on a piece");
  return out.size() - z->avail_out;
}

// Packs the rest of the data StartZlib began on.
void TQPPieceDeflater::FinishZlib(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  auto* z = static_cast<z_stream*>(zlib_);
  z->avail_in = static_cast<uInt>(data.size() - z->total_in);
  const int result = deflate(z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (result != (last ? Z_STREAM_END : Z_OK) || z->avail_in != 0) throw EQPWriteError("deflate failed on a piece");
  out.resize(out.size() - z->avail_out);
}

void TQPPieceDeflater::CompressZlib(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out,
                                    const TQPZlibSearch* search) {
  StartZlib(data, 0, out, search);
  FinishZlib(data, last, out);
}

#if QP_HAVE_LIBDEFLATE
void TQPPieceDeflater::CompressLibdeflate(void* compressor, std::span<const uint8_t> data, bool last,
                                          std::vector<uint8_t>& out) {
  auto* c = static_cast<libdeflate_compressor*>(compressor);
  out.resize(libdeflate_deflate_compress_bound(c, data.size()) + 8);
  const size_t size = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  if (size == 0) throw EQPWriteError("deflate found no room for a piece");
  if (last) {
    out.resize(size);
    return;
  }
  const BlockWalk walk = WalkBlocks(out, size, scratch_, data.size());
  out[walk.finalHeaderBit / 8] &= static_cast<uint8_t>(~(1u << (walk.finalHeaderBit % 8)));
  // An empty stored block: three zero header bits at the end of the stream, zeros up to the
  // byte boundary, then its length 0 and the length's complement.
  const size_t aligned = (walk.endBit + 3 + 7) / 8;
  out.resize(aligned);
  if (walk.endBit % 8) out[walk.endBit / 8] &= static_cast<uint8_t>((1u << (walk.endBit % 8)) - 1);
  for (size_t i = (walk.endBit + 7) / 8; i < aligned; ++i) out[i] = 0;
  const uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
  out.insert(out.end(), emptyStored, emptyStored + 4);
}

// Which compressor packs the piece, judged by its start. Where the probe packs highly
// repetitive, zlib's deep chain starts on the piece itself, and goes on (Deep, `out` holding
// the probe's part) where it packs the probe smaller than the level's libdeflate; at the
// default, only a tenth smaller (repeated sentences: 13 to 16% smaller; elsewhere it packs
// larger), for zip's search is then not asked, as it lies between the two there. Otherwise
// the level's libdeflate where it beats zip's search on the probe (or where the level does not
// look), the stronger libdeflate where not.
TQPPieceDeflater::Packer TQPPieceDeflater::Judge(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  const std::span<const uint8_t> probe = data.first(std::min(data.size(), kProbe));
  CompressLibdeflate(libdeflate_, probe, true, other_);
  const size_t own = other_.size();
  if (plan_.DeepRetry && own < probe.size() / kDenseProbe) {
    const size_t deep = StartZlib(data, probe.size(), out, &plan_.Retry);
    if (plan_.Stronger ? deep * 100 <= own * kDeepPercent : deep < own) return Packer::Deep;
  }
  // Data that barely packs (already compressed: to 90% or more) packs alike whatever searches
  // it, and zlib is at its slowest there: zip's search is not asked.
  if (!plan_.Stronger || own * 100 >= probe.size() * kPackedPercent) return Packer::Own;
  CompressZlib(probe, true, other_, nullptr);
  return own * 100 <= other_.size() * kMarginPercent ? Packer::Own : Packer::Stronger;
}

void TQPPieceDeflater::Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  if ((plan_.DeepRetry || plan_.Stronger) && data.size() >= kProbeFrom) {
    switch (Judge(data, out)) {
      case Packer::Deep: return FinishZlib(data, last, out);
      case Packer::Stronger:
        if (!stronger_) stronger_ = NewLibdeflate(plan_.Stronger);
        return CompressLibdeflate(stronger_, data, last, out);
      case Packer::Own: return CompressLibdeflate(libdeflate_, data, last, out);
    }
  }
  CompressLibdeflate(libdeflate_, data, last, out);
  if (!plan_.DeepRetry || out.size() >= data.size() / kDensePiece) return;
  CompressZlib(data, last, other_, &plan_.Retry);
  if (other_.size() < out.size()) out.swap(other_);
}
#else
void TQPPieceDeflater::Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  CompressZlib(data, last, out, nullptr);
}
#endif
