// TQPPieceQueue: the writer's workers. The items' data is cut into pieces (a small item is one
// piece); workers take pieces in order, read them from their files and compress them, and the
// writer takes the results back strictly in order. A worker takes a new piece only while the
// pieces taken and not yet written hold less than the memory budget, so memory stays bounded
// whatever the input, and the writer is never starved for long: the oldest piece is always
// the first one finished or being worked on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/write/write_entry.h"
#include "platform/threads.h"

// One piece: its item, where it lies in the item's file, and what became of it.
struct TQPPiece {
  size_t Entry = 0;
  uint64_t Offset = 0;
  uint64_t Length = 0;
  bool First = false;
  bool Last = false;
  // Filled by a worker: the deflate bytes (empty when the piece is to be stored), the data
  // as read when it is stored, its CRC-32 (not complemented, of this piece alone), or an error.
  std::vector<uint8_t> Packed;
  std::vector<uint8_t> Raw;
  uint32_t Crc = 0;
  std::string Error;
};

// Pieces of this size or less are one job each; larger items are cut into pieces of it. The
// run's last few pieces are cut in half where they are large, so that the workers finish
// together (see piece_queue.cpp).
constexpr uint64_t kPieceSize = uint64_t{4} << 20;

class TQPPieceQueue {
 public:
  // `entries` must outlive the queue. Level 0 stores every piece.
  TQPPieceQueue(const std::vector<TQPWriteEntry>& entries, int level, unsigned workers);
  ~TQPPieceQueue();  // stops and joins the workers
  TQPPieceQueue(const TQPPieceQueue&) = delete;
  TQPPieceQueue& operator=(const TQPPieceQueue&) = delete;

  // Waits for the next piece in order (items in the order given, each item's pieces in
  // order; folders have none) and hands it over.
  std::unique_ptr<TQPPiece> TakeNext();

  // `wanted` workers (at least 1), or one per processor when unset; at most 8.
  static unsigned WorkerCount(std::optional<unsigned> wanted);

 private:
  static void WorkerMain(void* self);
  void Work();
  void Process(TQPPiece& piece, class TQPPieceDeflater* deflater) const;

  const std::vector<TQPWriteEntry>& entries_;
  int level_;
  std::vector<std::unique_ptr<TQPPiece>> pieces_;
  std::vector<bool> done_;
  qp::platform::Mutex mutex_;
  qp::platform::Condition changed_;
  size_t next_ = 0;       // the next piece a worker takes
  size_t taken_ = 0;      // the next piece the writer takes
  uint64_t inFlight_ = 0;  // bytes of the pieces taken and not yet handed over
  bool stopping_ = false;
  std::vector<std::unique_ptr<qp::platform::Thread>> threads_;
};
