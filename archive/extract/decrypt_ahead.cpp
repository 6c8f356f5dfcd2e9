// The decrypt-ahead job.
#include "archive/extract/decrypt_ahead.h"

#include <utility>

#include "archive/extract/input_buffer.h"

uint8_t* TQPDecryptAhead::Spare() {
  if (!spare_) spare_.reset(new uint8_t[TQPInputBuffer::kBlock + 2]);
  return spare_.get();
}

void TQPDecryptAhead::Start(qp::platform::Worker& helper, IQPItemDecryptor& decryptor, uint8_t* data, size_t count) {
  Wait();
  helper_ = &helper;
  // No thread to be had: decrypt here, and let Wait pass on a failure all the same.
  if (!helper.Hand([this, &decryptor, data, count] { Decrypt(decryptor, data, count); }))
    Decrypt(decryptor, data, count);
}

void TQPDecryptAhead::Decrypt(IQPItemDecryptor& decryptor, uint8_t* data, size_t count) {
  try {
    decryptor.DecryptInPlace({data, count});
  } catch (...) {
    *failure_ = std::current_exception();
  }
}

void TQPDecryptAhead::Wait() {
  if (helper_) helper_->Wait();
  helper_ = nullptr;
  if (*failure_) std::rethrow_exception(std::exchange(*failure_, nullptr));
}
