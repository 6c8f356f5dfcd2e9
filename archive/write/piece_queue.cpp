// The writer's workers: cutting items into pieces, the budget of bytes in flight, and reading
// and compressing one piece.
#include "archive/write/piece_queue.h"

#include <algorithm>
#include <cstdlib>

#include "archive/format/crc32.h"
#include "archive/write/piece_deflater.h"
#include "archive/write/write_error.h"
#include "platform/platform.h"

namespace pf = qp::platform;

namespace {

// Bytes of input taken by workers and not yet written: with the compressed copies and each
// worker's own buffers, the writer stays well under 256 MiB.
constexpr uint64_t kBudget = uint64_t{48} << 20;
constexpr unsigned kMaxWorkers = 8;
// The run's last pieces, this many, are cut in half where at least kTailCutFrom (see CutTail).
constexpr size_t kTailPieces = 4;
constexpr uint64_t kTailCutFrom = uint64_t{1} << 20;

// Reads the piece's bytes; for the last piece one byte more is asked for, so that a file that
// grew since it was measured is caught as surely as one that shrank.
std::vector<uint8_t> ReadPiece(const TQPWriteEntry& entry, const TQPPiece& piece) {
  if (entry.Source.empty()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.Content.data()) + piece.Offset;
    return std::vector<uint8_t>(bytes, bytes + piece.Length);
  }
  pf::File file;
  if (!file.Open(entry.Source, pf::fmOpenRead | pf::fmShareDenyNone))
    throw EQPWriteError(ShownSource(entry) + ": cannot open it (" + SystemErrorWords(file.LastError()) + ")");
  std::vector<uint8_t> data(piece.Length + (piece.Last ? 1 : 0));
  if (piece.Offset != 0 && file.Seek(static_cast<int64_t>(piece.Offset), pf::SeekOrigin::Begin) < 0)
    throw EQPWriteError(ShownSource(entry) + ": cannot read it (" + SystemErrorWords(file.LastError()) + ")");
  size_t got = 0;
  while (got < data.size()) {
    const int64_t n = file.Read(data.data() + got, data.size() - got);
    if (n < 0)
      throw EQPWriteError(ShownSource(entry) + ": cannot read it (" + SystemErrorWords(file.LastError()) + ")");
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != piece.Length) throw EQPWriteError(ShownSource(entry) + ": the file changed size while it was read");
  data.resize(got);
  return data;
}

// The run ends when its last worker does, and a worker that takes one of the last pieces works
// on alone while the others have nothing left: a large piece of text at the tail keeps one
// processor busy for tens of milliseconds while the other idles. So the run's last pieces are
// cut in half where they are large, and the workers finish closer together. How many is fixed,
// not the number of workers: the pieces decide the bytes written, and the same tree gives the
// same archive on every machine.
void CutTail(std::vector<std::unique_ptr<TQPPiece>>& pieces) {
  size_t i = pieces.size();
  for (size_t n = 0; n < kTailPieces && i > 0; ++n) {
    TQPPiece& piece = *pieces[--i];
    if (piece.Length < kTailCutFrom) continue;
    auto second = std::make_unique<TQPPiece>();
    second->Entry = piece.Entry;
    second->Length = piece.Length / 2;
    piece.Length -= second->Length;
    second->Offset = piece.Offset + piece.Length;
    second->Last = piece.Last;
    piece.Last = false;
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
  }
}

}  // namespace

unsigned TQPPieceQueue::WorkerCount(std::optional<unsigned> wanted) {
  return std::clamp(wanted.value_or(pf::ProcessorCount()), 1u, kMaxWorkers);
}

TQPPieceQueue::TQPPieceQueue(const std::vector<TQPWriteEntry>& entries, int level, unsigned workers)
    : entries_(entries), level_(level) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsFolder()) continue;
    const uint64_t size = entries[i].Size;
    uint64_t offset = 0;
    do {
      auto piece = std::make_unique<TQPPiece>();
      piece->Entry = i;
      piece->Offset = offset;
      piece->Length = std::min(kPieceSize, size - offset);
      piece->First = offset == 0;
      offset += piece->Length;
      piece->Last = offset == size;
      pieces_.push_back(std::move(piece));
    } while (offset < size);
  }
  CutTail(pieces_);
  done_.assign(pieces_.size(), false);
  for (unsigned w = 0; w < std::max(workers, 1u); ++w) {
    threads_.push_back(std::make_unique<pf::Thread>());
    if (!threads_.back()->Start(&TQPPieceQueue::WorkerMain, this)) threads_.pop_back();
  }
  if (threads_.empty()) throw EQPWriteError("cannot start a worker thread");
}

TQPPieceQueue::~TQPPieceQueue() {
  {
    std::lock_guard<pf::Mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.NotifyAll();
  for (auto& thread : threads_) thread->Join();
}

void TQPPieceQueue::WorkerMain(void* self) { static_cast<TQPPieceQueue*>(self)->Work(); }

void TQPPieceQueue::Work() {
  // Without a deflater (no memory for it) every piece this worker takes fails with the reason.
  std::unique_ptr<TQPPieceDeflater> deflater;
  std::string failure;
  try {
    if (level_ > 0) deflater = std::make_unique<TQPPieceDeflater>(level_);
  } catch (const std::exception& e) {
    failure = std::string("cannot start compressing: ") + e.what();
  }
  std::unique_lock<pf::Mutex> lock(mutex_);
  for (;;) {
    // The budget holds as long as one piece fits in it, and one always does.
    changed_.Wait(lock, [&] {
      return stopping_ || (next_ < pieces_.size() && inFlight_ + pieces_[next_]->Length <= kBudget);
    });
    if (stopping_) return;
    const size_t index = next_++;
    inFlight_ += pieces_[index]->Length;
    lock.unlock();
    if (failure.empty()) Process(*pieces_[index], deflater.get());
    else pieces_[index]->Error = failure;
    lock.lock();
    done_[index] = true;
    changed_.NotifyAll();
  }
}

void TQPPieceQueue::Process(TQPPiece& piece, TQPPieceDeflater* deflater) const {
  try {
    std::vector<uint8_t> data = ReadPiece(entries_[piece.Entry], piece);
    piece.Crc = UpdateCrc32(0xFFFFFFFFu, data.data(), data.size()) ^ 0xFFFFFFFFu;
    if (deflater && !data.empty()) deflater->Compress(data, piece.Last, piece.Packed);
    // A whole item that deflate does not shrink is stored; the pieces of a larger item stay
    // packed, and the writer decides once it has seen them all.
    const bool whole = piece.First && piece.Last;
    if (piece.Packed.empty() || (whole && piece.Packed.size() >= data.size())) {
      piece.Packed.clear();
      piece.Raw = std::move(data);
    }
  } catch (const std::exception& e) {
    piece.Error = e.what();
  }
}

std::unique_ptr<TQPPiece> TQPPieceQueue::TakeNext() {
  std::unique_lock<pf::Mutex> lock(mutex_);
  if (taken_ == pieces_.size()) throw EQPWriteError("the writer asked for more pieces than there are");
  const size_t index = taken_++;
  changed_.Wait(lock, [&] { return bool(done_[index]); });
  std::unique_ptr<TQPPiece> piece = std::move(pieces_[index]);
  inFlight_ -= piece->Length;
  changed_.NotifyAll();
  return piece;
}
