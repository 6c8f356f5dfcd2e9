// TQPDecryptAhead: decrypts the next block of an item on a helper thread while the caller
// inflates and writes the current one. The traditional cipher works byte by byte, each byte
// depending on the one before, so it cannot be made faster itself; running it beside
// inflating hides it instead. Only the decryption runs on the helper: reading, events and
// questions stay on the caller's thread. Its spare input buffer is kept with the decoder's
// other buffers for every item; the helper is the run's (run_threads.h), lent per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "archive/crypt/item_decryptor.h"
#include "platform/worker.h"

class TQPDecryptAhead {
 public:
  // A second input buffer of the decoder's size (TQPInputBuffer::kBlock + 2), for the block ahead.
  uint8_t* Spare();
  // Starts decrypting `count` bytes at `data` in place through `decryptor` on `helper`. The
  // helper, the bytes and the decryptor are borrowed until Wait returns.
  void Start(qp::platform::Worker& helper, IQPItemDecryptor& decryptor, uint8_t* data, size_t count);
  // Until the work started last is done; passes on what it raised. Returns at once when
  // nothing was started.
  void Wait();

 private:
  void Decrypt(IQPItemDecryptor& decryptor, uint8_t* data, size_t count);

  std::unique_ptr<uint8_t[]> spare_;
  qp::platform::Worker* helper_ = nullptr;  // the one of the work started last
  // Set by the job, read after Wait.
  qp::platform::HandedOver<std::exception_ptr> failure_;
};
