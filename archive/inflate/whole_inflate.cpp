// The whole-item inflater over libdeflate, its kept buffers, and its switch.
#include "archive/inflate/whole_inflate.h"

#include <new>

#if QP_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

// Whole-item inflating runs only when the build has libdeflate and the run's choice is Auto; any
// other choice keeps items on streaming.
bool QPWholeInflateEnabled(TQPInflaterChoice choice) {
  return QP_HAVE_LIBDEFLATE && choice == TQPInflaterChoice::Auto;
}

TQPWholeInflater::TQPWholeInflater() = default;

TQPWholeInflater::~TQPWholeInflater() {
#if QP_HAVE_LIBDEFLATE
  if (decompressor_) libdeflate_free_decompressor(decompressor_);
#endif
}

// Grows only when `wanted` exceeds the kept size, and the old block is freed before the new one is
// made so both never coexist. On a failed allocation size stays 0 and null is returned, so the
// next call tries again; earlier contents are never kept.
uint8_t* TQPWholeInflater::Buffer::Room(size_t wanted) {
  if (wanted > size) {
    bytes.reset();
    size = 0;
    bytes.reset(new (std::nothrow) uint8_t[wanted]);
    if (bytes) size = wanted;
  }
  return bytes.get();
}

uint8_t* TQPWholeInflater::InputRoom(size_t size) {
  uint8_t* room = input_.Room(size);
  // Unlike Inflate, which answers a failed allocation with null bytes and a zlib fallback, missing
  // input room is raised as bad_alloc.
  if (!room) throw std::bad_alloc();
  return room;
}

TQPWholeOutput TQPWholeInflater::Inflate(const uint8_t* data, size_t size, uint64_t outputSize) {
  TQPWholeOutput result;
#if QP_HAVE_LIBDEFLATE
  // The room below adds one byte, which would overflow size_t here.
  if (outputSize >= SIZE_MAX) return result;
  // One more byte than the stored size, so that a stream that runs longer is told apart.
  const size_t room = static_cast<size_t>(outputSize) + 1;
  uint8_t* const bytes = output_.Room(room);
  if (!decompressor_) decompressor_ = libdeflate_alloc_decompressor();
  if (!bytes || !decompressor_) return result;
  size_t consumed = 0, produced = 0;
  const libdeflate_result status =
      libdeflate_deflate_decompress_ex(decompressor_, data, size, bytes, room, &consumed, &produced);
  // Only a stream giving exactly the stored size passes: with 1000 stored and room 1001, a stream
  // of 1001 bytes or more fails or gives a wrong count.
  if (status != LIBDEFLATE_SUCCESS || produced != outputSize) return result;
  result.bytes = bytes;
  result.trailerRoom = size - consumed >= 4;
#else
  static_cast<void>(data);
  static_cast<void>(size);
  static_cast<void>(outputSize);
#endif
  return result;
}

void TQPWholeInflater::Release() {
  for (Buffer* buffer : {&input_, &output_}) {
    // Only buffers above kKeptBytes are freed; smaller ones stay for the next item.
    if (buffer->size > kKeptBytes) {
      buffer->bytes.reset();
      buffer->size = 0;
    }
  }
}
