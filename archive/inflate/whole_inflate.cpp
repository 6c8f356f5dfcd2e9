// The whole-item inflater over libdeflate, and its switch.
#include "archive/inflate/whole_inflate.h"

#include <new>

#if QP_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

bool QPWholeInflateEnabled(TQPInflaterChoice choice) {
  return QP_HAVE_LIBDEFLATE && choice == TQPInflaterChoice::Auto;
}

TQPWholeOutput QPInflateWhole(const uint8_t* data, size_t size, uint64_t outputSize) {
  TQPWholeOutput result;
#if QP_HAVE_LIBDEFLATE
  if (outputSize > SIZE_MAX) return result;
  // One more byte than the stored size, so that a stream that runs longer is told apart.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(outputSize) + 1]);
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  if (!bytes || !decompressor) {
    if (decompressor) libdeflate_free_decompressor(decompressor);
    return result;
  }
  size_t consumed = 0, produced = 0;
  const libdeflate_result status = libdeflate_deflate_decompress_ex(
      decompressor, data, size, bytes.get(), static_cast<size_t>(outputSize) + 1, &consumed, &produced);
  libdeflate_free_decompressor(decompressor);
  if (status != LIBDEFLATE_SUCCESS || produced != outputSize) return result;
  result.bytes = std::move(bytes);
  result.trailerRoom = size - consumed >= 4;
#else
  static_cast<void>(data);
  static_cast<void>(size);
  static_cast<void>(outputSize);
#endif
  return result;
}
