// The buffered file stream.
#include "archive/io/file_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Reads of this size or more go straight to the file once the buffer is used up.
constexpr size_t kReadBufferSize = 64 * 1024;
}

TQPFileStream::TQPFileStream(qp::platform::File file, std::u16string path)
    : file_(std::move(file)), path_(std::move(path)) {}

std::unique_ptr<TQPFileStream> TQPFileStream::Open(const std::u16string& path, uint16_t mode) {
  qp::platform::File file;
  if (!file.Open(path, mode)) return nullptr;
  return std::unique_ptr<TQPFileStream>(new TQPFileStream(std::move(file), path));
}

std::unique_ptr<TQPFileStream> TQPFileStream::Create(const std::u16string& path) {
  qp::platform::File file;
  if (!file.Create(path)) return nullptr;
  return std::unique_ptr<TQPFileStream>(new TQPFileStream(std::move(file), path));
}

std::unique_ptr<TQPFileStream> TQPFileStream::Adopt(qp::platform::File file, std::u16string path) {
  return std::unique_ptr<TQPFileStream>(new TQPFileStream(std::move(file), std::move(path)));
}

// Before a write, the OS handle is moved back by the unread buffered bytes so the write lands at
// the caller's position. For example, with filePos_ 65536, 65536 bytes buffered and 100 read,
// filePos_ becomes 100.
void TQPFileStream::DropBuffer() {
  if (bufferPos_ < bufferLen_) {
    // Put the OS position back where the caller believes it is.
    filePos_ -= static_cast<int64_t>(bufferLen_ - bufferPos_);
    file_.Seek(filePos_, qp::platform::SeekOrigin::Begin);
  }
  bufferPos_ = bufferLen_ = 0;
}

// Each pass serves buffered bytes first, then reads large remainders directly, else refills the
// buffer. A short count means only the end of the file; a read error throws.
size_t TQPFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (bufferPos_ < bufferLen_) {
      size_t n = std::min(count - done, bufferLen_ - bufferPos_);
      std::memcpy(out + done, buffer_.get() + bufferPos_, n);
      bufferPos_ += n;
      done += n;
      continue;
    }
    size_t want = count - done;
    if (want >= kReadBufferSize) {
      // Large reads bypass the buffer: no extra copy for the 1 MiB data blocks.
      int64_t got = file_.Read(out + done, want);
      if (got < 0) throw EStreamIOError(true, file_.LastError());
      if (got == 0) break;
      filePos_ += got;
      done += static_cast<size_t>(got);
      continue;
    }
    if (!buffer_) buffer_.reset(new uint8_t[kReadBufferSize]);
    int64_t got = file_.Read(buffer_.get(), kReadBufferSize);
    if (got < 0) throw EStreamIOError(true, file_.LastError());
    if (got == 0) break;
    filePos_ += got;
    bufferPos_ = 0;
    bufferLen_ = static_cast<size_t>(got);
  }
  return done;
}

size_t TQPFileStream::Write(const void* buffer, size_t count) {
  DropBuffer();
  // Any write may change the size, so the cached value is dropped.
  size_ = -1;
  const int64_t written = file_.Write(buffer, count);
  // Only advances the position by what was really written.
  if (written > 0) filePos_ += written;
  // Only a full medium is a short count; any other refusal is a failure with its cause.
  if (written < static_cast<int64_t>(count) && !qp::platform::IsDiskFullError(file_.LastError()))
    throw EStreamIOError(false, file_.LastError());
  return written > 0 ? static_cast<size_t>(written) : 0;
}

int64_t TQPFileStream::Seek(int64_t offset, qp::platform::SeekOrigin origin) {
  // The caller's position: the handle's offset less the buffered bytes not yet read.
  int64_t logical = filePos_ - static_cast<int64_t>(bufferLen_ - bufferPos_);
  int64_t target;
  switch (origin) {
    case qp::platform::SeekOrigin::Begin: target = offset; break;
    case qp::platform::SeekOrigin::Current: target = logical + offset; break;
    // Seeks from the end use Size(), which is cached until the next write.
    default: target = Size() + offset; break;
  }
  if (target < 0) throw EStreamError("Stream seek error");
  if (target == logical) return target;
  // A seek inside the buffered bytes just moves the cursor.
  int64_t bufferStart = filePos_ - static_cast<int64_t>(bufferLen_);
  // The bound is inclusive: a target at the buffer's end sets bufferPos_ to bufferLen_, so the
  // next read refills from the handle's position.
  if (bufferLen_ > 0 && target >= bufferStart && target <= filePos_) {
    bufferPos_ = static_cast<size_t>(target - bufferStart);
    return target;
  }
  // Outside the buffer, the buffered bytes are dropped and the handle is moved.
  bufferPos_ = bufferLen_ = 0;
  int64_t result = file_.Seek(target, qp::platform::SeekOrigin::Begin);
  if (result < 0) throw EStreamError("Stream seek error");
  filePos_ = result;
  return result;
}

int64_t TQPFileStream::Size() {
  if (size_ < 0) size_ = file_.Size();
  return size_;
}

qp::platform::Status TQPFileStream::Flush() {
  return file_.Flush() ? qp::platform::Status() : qp::platform::Status::Failure(file_.LastError());
}
