// TQPDecryptAhead: decrypts the next block of an item on a second thread while the caller
// inflates and writes the current one. The traditional cipher works byte by byte, each byte
// depending on the one before, so it cannot be made faster itself; running it beside
// inflating hides it instead. Only the decryption runs on the worker: reading, events and
// questions stay on the caller's thread. Owned by the run (or by one decoding outside a run)
// and kept for every item; the item decoder borrows it for one item.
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
  // Starts decrypting `count` bytes at `data` in place through `decryptor`. The bytes and the
  // decryptor are borrowed by the worker until Wait returns.
  void Start(IQPItemDecryptor& decryptor, uint8_t* data, size_t count);
  // Until the work started last is done; passes on what it raised. Returns at once when
  // nothing was started.
  void Wait();

 private:
  void Decrypt(IQPItemDecryptor& decryptor, uint8_t* data, size_t count);

  std::unique_ptr<uint8_t[]> spare_;
  // Set by the job, read after Wait.
  qp::platform::HandedOver<std::exception_ptr> failure_;
  // Last: the thread ends before what its job uses goes.
  qp::platform::Worker worker_;
};
