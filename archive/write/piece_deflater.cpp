// Compressing one piece: libdeflate where the build has it (QP_HAVE_LIBDEFLATE), which only
// writes complete streams; zlib's deflate otherwise, whose sync flush leaves a stream open.
// libdeflate's stream is opened again by walking its blocks with zlib's inflate (Z_BLOCK stops
// at every block boundary), which finds the final block's header bit, and doubles as a check
// that the piece inflates to what was given. Where the level asks for it, a piece that packs
// below 1/8 of its size (text of few words and repeated sentences: libdeflate's search gives
// up on such candidates earlier than zip's) is packed by zlib with a deep chain too, and the
// smaller of the two streams kept; a large piece is judged by a probe of its start, so that
// it is packed once.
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

// A piece of at least this size is judged by its first kProbe bytes rather than packed twice.
constexpr size_t kProbe = size_t{256} << 10;
constexpr size_t kProbeFrom = 4 * kProbe;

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

// Sets the second try's search; deflateReset puts back the level's own, so after every reset.
void TuneZlibStream(z_stream* z, const TQPZlibSearch& search) {
  if (search.Chain > 0) deflateTune(z, search.Good, search.Lazy, search.Nice, search.Chain);
}

}  // namespace

TQPPieceDeflater::TQPPieceDeflater(int level) : plan_(DeflateLevel(level)) {
#if QP_HAVE_LIBDEFLATE
  libdeflate_ = libdeflate_alloc_compressor(plan_.Libdeflate);
  if (!libdeflate_) throw std::bad_alloc();
#else
  zlib_ = NewZlibStream(plan_.Zlib);
#endif
}

TQPPieceDeflater::~TQPPieceDeflater() {
#if QP_HAVE_LIBDEFLATE
  libdeflate_free_compressor(static_cast<libdeflate_compressor*>(libdeflate_));
#endif
  if (zlib_) {
    deflateEnd(static_cast<z_stream*>(zlib_));
    delete static_cast<z_stream*>(zlib_);
  }
}

void TQPPieceDeflater::CompressZlib(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  // With libdeflate, zlib only makes the second try: at level 6 with the deeper search (a
  // level of 4 or more keeps zlib's lazy parser, which deflateTune then adjusts).
  if (!zlib_) zlib_ = NewZlibStream(libdeflate_ ? 6 : plan_.Zlib);
  auto* z = static_cast<z_stream*>(zlib_);
  deflateReset(z);
  if (libdeflate_) TuneZlibStream(z, plan_.Retry);
  out.resize(deflateBound(z, static_cast<uLong>(data.size())) + 16);
  z->next_in = const_cast<Bytef*>(data.data());
  z->avail_in = static_cast<uInt>(data.size());
  z->next_out = out.data();
  z->avail_out = static_cast<uInt>(out.size());
  const int result = deflate(z, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (result != (last ? Z_STREAM_END : Z_OK) || z->avail_in != 0) throw EQPWriteError("deflate failed on a piece");
  out.resize(out.size() - z->avail_out);
}

#if QP_HAVE_LIBDEFLATE
void TQPPieceDeflater::CompressLibdeflate(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  auto* c = static_cast<libdeflate_compressor*>(libdeflate_);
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

// Whether libdeflate packs the start of `data` below 1/8 of its size.
bool TQPPieceDeflater::PacksVerySmall(std::span<const uint8_t> data) {
  auto* c = static_cast<libdeflate_compressor*>(libdeflate_);
  const std::span<const uint8_t> probe = data.first(std::min(data.size(), kProbe));
  other_.resize(probe.size() / 8);
  return libdeflate_deflate_compress(c, probe.data(), probe.size(), other_.data(), other_.size()) != 0;
}

void TQPPieceDeflater::Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  if (plan_.DeepRetry && data.size() >= kProbeFrom) {
    if (PacksVerySmall(data)) CompressZlib(data, last, out);
    else CompressLibdeflate(data, last, out);
    return;
  }
  CompressLibdeflate(data, last, out);
  if (!plan_.DeepRetry || out.size() >= data.size() / 8) return;
  CompressZlib(data, last, other_);
  if (other_.size() < out.size()) out.swap(other_);
}
#else
void TQPPieceDeflater::Compress(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  CompressZlib(data, last, out);
}
#endif
