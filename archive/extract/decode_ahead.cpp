// The decode-ahead workers: the plan of items made when the run starts, the workers' loop over
// it within the budget, their recording sink and positional source, and the replay.
#include "archive/extract/decode_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "archive/directory/dir_array.h"
#include "archive/extract/inflater.h"
#include "archive/format/records.h"
#include "archive/io/file_stream.h"
#include "crypto/byte_order.h"

namespace {

// The item's data, read at increasing offsets through the worker's own reader.
class TQPPositionalSource final : public IQPBlockSource {
 public:
  TQPPositionalSource(const qp::platform::PositionalReader& reader, uint64_t offset)
      : reader_(reader), offset_(offset) {}

  bool ReadBlock(uint8_t* buffer, size_t count) override {
    int error = 0;
    const int64_t got = reader_.ReadAt(offset_, buffer, count, error);
    if (got < 0) throw EStreamIOError(true, error);
    offset_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got) == count;
  }

 private:
  const qp::platform::PositionalReader& reader_;
  uint64_t offset_;
};

// Statuses that the loop's own decode of the same bytes would give as well. The others tell
// of this worker's circumstances (its reads, a stop, its memory), so the loop decodes anew.
bool Reproducible(TQPDecodeStatus status) {
  switch (status) {
    case TQPDecodeStatus::Done:
    case TQPDecodeStatus::Truncated:
    case TQPDecodeStatus::Damaged:
    case TQPDecodeStatus::CheckFailed:
      return true;
    default:
      return false;
  }
}

std::atomic<uint64_t> itemsReplayed{0};
std::atomic<uint64_t> itemsDecoded{0};

bool SameJob(const TQPDecodeJob& a, const TQPDecodeJob& b) {
  return a.Method == b.Method && a.CompressedSize == b.CompressedSize && a.UncompressedSize == b.UncompressedSize &&
         a.CheckIntegrity == b.CheckIntegrity && a.StoredCrc == b.StoredCrc;
}

}  // namespace

// Keeps the output in a buffer of the item's stored size and the decoder's calls in order.
// The decoder never writes more than that size; a stop of the run ends the decode early.
class TQPDecodeAhead::Recorder final : public IQPDecodeSink {
 public:
  Recorder(Entry& entry, const std::atomic<bool>& quit) : entry_(entry), quit_(quit) {}

  bool Write(const uint8_t* data, size_t count) override {
    if (quit_.load(std::memory_order_relaxed) || count > entry_.ran.UncompressedSize - filled_) return false;
    std::copy(data, data + count, entry_.bytes.get() + filled_);
    filled_ += count;
    entry_.calls.push_back({true, count});
    return true;
  }

  bool Progress(uint64_t processed) override {
    if (quit_.load(std::memory_order_relaxed)) return false;
    entry_.calls.push_back({false, processed});
    return true;
  }

 private:
  Entry& entry_;
  uint64_t filled_ = 0;
  const std::atomic<bool>& quit_;
};

struct TQPDecodeAhead::Worker {
  TQPDecodeAhead* owner = nullptr;
  qp::platform::PositionalReader reader;
  std::unique_ptr<TQPInflater> inflater;
  qp::platform::Thread thread;
};

TQPDecodeAhead::TQPDecodeAhead() = default;

uint64_t TQPDecodeAhead::ItemsReplayed() { return itemsReplayed.load(); }
uint64_t TQPDecodeAhead::ItemsDecoded() { return itemsDecoded.load(); }
TQPDecodeAhead::~TQPDecodeAhead() { Stop(); }

unsigned TQPDecodeAhead::WorkerCount() {
  if (const char* setting = std::getenv("QP_WORKERS")) {
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    if (end != setting && *end == '\0' && n >= 0) return static_cast<unsigned>(std::min<long>(n, kMaxWorkers));
  }
  const unsigned processors = qp::platform::ProcessorCount();
  return std::min(processors > 1 ? processors - 1 : 0u, kMaxWorkers);
}

void TQPDecodeAhead::Start(const TQPDirArray& dir, uint64_t dataEnd, TQPFileStream* archive,
                           const std::string& password) {
  Stop();
  const unsigned wanted = WorkerCount();
  if (!archive || wanted == 0) return;
  dataEnd_ = dataEnd;
  // An item larger than its share would keep the others waiting for room: it streams.
  share_ = kBudget / (wanted + 1);

  // The plan is copied from the directory here, on the caller's thread: the workers never
  // touch the directory, which handlers may change while the run goes on.
  std::unordered_map<uint64_t, int> uses;
  for (int32_t i = 0; i < dir.Count(); ++i) ++uses[dir.ItemRef(i).LocalHeaderOffset()];
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const TDirItem& item = dir.ItemRef(i);
    Entry e;
    e.facts = QPItemFactsOf(item);
    if (!item.IsTagged || item.IsFolder() || !e.facts.Decodable() ||
        e.facts.UncompressedSize < kSmallestItem || e.facts.UncompressedSize > share_ ||
        uses[e.facts.LocalHeaderOffset] != 1)
      continue;
    byOffset_[e.facts.LocalHeaderOffset] = entries_.size();
    entries_.push_back(std::move(e));
  }
  // The first entry is the loop's own (see WorkerLoop): with no second one, workers would
  // only be started and joined.
  if (entries_.size() < 2) return Stop();

  const size_t count = std::min<size_t>(wanted, entries_.size());
  quit_ = false;
  password_ = password;
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<Worker> worker = MakeWorker(*archive);
    if (!worker || !worker->thread.Start(&TQPDecodeAhead::WorkerEntry, worker.get())) break;
    workers_.push_back(std::move(worker));
  }
  if (workers_.empty()) return Stop();
  // The loop's own reader and inflater for the entries it decodes while it waits.
  hand_ = MakeWorker(*archive);
}

std::unique_ptr<TQPDecodeAhead::Worker> TQPDecodeAhead::MakeWorker(TQPFileStream& archive) {
  auto worker = std::make_unique<Worker>();
  worker->owner = this;
  if (!worker->reader.Open(archive.Handle(), archive.Path())) return nullptr;
  worker->inflater = std::make_unique<TQPInflater>();
  return worker;
}

void TQPDecodeAhead::Stop() {
  {
    std::lock_guard<qp::platform::Mutex> lock(mutex_);
    quit_ = true;
  }
  room_.NotifyAll();
  done_.NotifyAll();
  for (auto& worker : workers_) worker->thread.Join();
  workers_.clear();
  hand_.reset();
  spare_.clear();
  spareBytes_ = 0;
  entries_.clear();
  byOffset_.clear();
  next_ = passed_ = 0;
  held_ = 0;
  qp_crypto_detail::SecureZero(password_.data(), password_.size());
  password_ = {};
}

void TQPDecodeAhead::WorkerEntry(void* worker) {
  auto& w = *static_cast<Worker*>(worker);
  w.owner->WorkerLoop(w);
}

void TQPDecodeAhead::WorkerLoop(Worker& worker) {
  std::unique_lock<qp::platform::Mutex> lock(mutex_);
  // The entry the loop will come to next is its own: it decodes that one itself while the
  // workers decode the ones after it. Were a worker to take it, the loop would only wait for
  // it and write, and the inflating would stay on one processor.
  auto candidate = [this] { return std::max(next_, passed_ + 1); };
  for (;;) {
    // The next entry in the loop's order, once the budget and the window have room for it;
    // entries the loop took or passed meanwhile are stepped over.
    ++sleeping_;
    room_.Wait(lock, [&] {
      const size_t i = candidate();
      return quit_ || i >= entries_.size() || entries_[i].state != State::Waiting ||
             (held_ + entries_[i].facts.UncompressedSize <= kBudget && i < passed_ + kItemsAhead);
    });
    --sleeping_;
    const size_t i = candidate();
    if (quit_ || i >= entries_.size()) return;
    next_ = i + 1;
    Entry& entry = entries_[i];
    if (entry.state != State::Waiting) continue;
    DecodeTakenLocked(worker, entry, lock);
  }
}

void TQPDecodeAhead::DecodeTakenLocked(Worker& worker, Entry& entry, std::unique_lock<qp::platform::Mutex>& lock) {
  entry.state = State::Decoding;
  held_ += entry.facts.UncompressedSize;
  lock.unlock();
  Decode(worker, entry);
  if (entry.usable) itemsDecoded.fetch_add(1, std::memory_order_relaxed);
  lock.lock();
  if (entry.abandoned)
    ReleaseLocked(entry);
  else
    entry.state = State::Ready;
  done_.NotifyAll();
}

bool TQPDecodeAhead::LendAHandLocked(std::unique_lock<qp::platform::Mutex>& lock) {
  if (!hand_ || quit_) return false;
  // The first entry behind the current one that nobody took: the one the loop needs soonest.
  const size_t end = std::min(entries_.size(), passed_ + kItemsAhead);
  for (size_t i = passed_; i < end; ++i) {
    Entry& entry = entries_[i];
    if (entry.state != State::Waiting) continue;
    if (held_ + entry.facts.UncompressedSize > kBudget) return false;
    next_ = std::max(next_, i + 1);
    DecodeTakenLocked(*hand_, entry, lock);
    return true;
  }
  return false;
}

void TQPDecodeAhead::Decode(Worker& worker, Entry& entry) {
  entry.usable = false;
  // The local header, read as the loop reads it, says where the data starts.
  uint8_t raw[TLocalFileHeader::kSize];
  int error = 0;
  if (worker.reader.ReadAt(entry.facts.LocalHeaderOffset, raw, sizeof raw, error) != static_cast<int64_t>(sizeof raw))
    return;
  TLocalFileHeader local;
  local.Parse(raw);
  const TQPItemPlan plan = QPPlanItemData(entry.facts, local, dataEnd_);
  if (plan.Status != TQPDecodeStatus::Done || plan.AesOfUnknownStrength) return;
  uint64_t dataOffset = plan.DataOffset;
  if (plan.Decryptor && !Open(worker, entry, *plan.Decryptor, dataOffset)) return;
  entry.dataOffset = plan.DataOffset;
  const TQPDecodeJob& job = entry.ran = plan.Job;
  try {
    if (job.UncompressedSize > 0) TakeBuffer(entry, static_cast<size_t>(job.UncompressedSize));
    Recorder sink(entry, quit_);
    TQPPositionalSource source(worker.reader, dataOffset);
    // No inflating ahead on yet another thread: the workers are the further processors.
    const TQPDecodeResult result =
        TQPItemDecoder(*worker.inflater, nullptr, false).Decode(job, source, plan.Decryptor.get(), sink);
    entry.status = result.Status;
    entry.usable = Reproducible(result.Status);
  } catch (const std::bad_alloc&) {
    // No memory for this item here: the loop decodes it as it streams.
  }
  if (!entry.usable) {
    std::lock_guard<qp::platform::Mutex> lock(mutex_);
    KeepBufferLocked(entry);
    entry.calls = {};
  }
}

bool TQPDecodeAhead::Open(Worker& worker, Entry& entry, IQPItemDecryptor& decryptor, uint64_t& dataOffset) {
  std::vector<uint8_t> header(decryptor.HeaderSize());
  int error = 0;
  if (worker.reader.ReadAt(dataOffset, header.data(), header.size(), error) != static_cast<int64_t>(header.size()))
    return false;
  {
    std::lock_guard<qp::platform::Mutex> lock(mutex_);
    entry.password = password_;
  }
  if (!decryptor.CheckPassword(header, entry.password)) return false;
  dataOffset += header.size();
  return true;
}

void TQPDecodeAhead::UsePassword(const std::string& password) {
  if (workers_.empty()) return;
  std::lock_guard<qp::platform::Mutex> lock(mutex_);
  if (password_ == password) return;
  qp_crypto_detail::SecureZero(password_.data(), password_.size());
  password_ = password;
}

void TQPDecodeAhead::TakeBuffer(Entry& entry, size_t size) {
  {
    std::lock_guard<qp::platform::Mutex> lock(mutex_);
    // The smallest spare that holds the item.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->size >= size && (best == spare_.end() || it->size < best->size)) best = it;
    if (best != spare_.end()) {
      entry.bytes = std::move(best->bytes);
      entry.capacity = best->size;
      spareBytes_ -= best->size;
      spare_.erase(best);
      return;
    }
  }
  entry.bytes.reset(new uint8_t[size]);
  entry.capacity = size;
}

void TQPDecodeAhead::KeepBufferLocked(Entry& entry) {
  if (entry.bytes && spareBytes_ + entry.capacity <= kSpareBytes) {
    spareBytes_ += entry.capacity;
    spare_.push_back({entry.capacity, std::move(entry.bytes)});
  }
  entry.bytes.reset();
  entry.capacity = 0;
}

void TQPDecodeAhead::ReleaseLocked(Entry& entry) {
  if (entry.state == State::Decoding || entry.state == State::Ready) held_ -= entry.facts.UncompressedSize;
  entry.state = State::Gone;
  KeepBufferLocked(entry);
  entry.calls = {};
  qp_crypto_detail::SecureZero(entry.password.data(), entry.password.size());
  entry.password = {};
}

void TQPDecodeAhead::WakeWorkersLocked() {
  if (sleeping_ == 0) return;
  const bool window = next_ >= entries_.size() || next_ < passed_ + kItemsAhead / 2;
  if (window && held_ <= kBudget / 2) room_.NotifyAll();
}

void TQPDecodeAhead::PassLocked(size_t end) {
  for (; passed_ < end; ++passed_) {
    Entry& e = entries_[passed_];
    if (e.state == State::Decoding)
      e.abandoned = true;  // its worker releases it when done
    else
      ReleaseLocked(e);
  }
}

std::optional<TQPDecodeResult> TQPDecodeAhead::Replay(uint64_t localHeaderOffset, uint64_t dataOffset,
                                                      const TQPDecodeJob& job, const std::string* password,
                                                      IQPDecodeSink& sink) {
  if (workers_.empty()) return std::nullopt;
  const auto found = byOffset_.find(localHeaderOffset);
  if (found == byOffset_.end()) return std::nullopt;
  const size_t index = found->second;

  Entry* entry = nullptr;
  {
    std::unique_lock<qp::platform::Mutex> lock(mutex_);
    if (index < passed_) return std::nullopt;  // asked again (a retry): decoded as usual
    PassLocked(index);
    passed_ = index + 1;
    Entry& e = entries_[index];
    // Not begun: the loop does it itself at once rather than wait for a worker.
    if (e.state == State::Waiting) e.state = State::Gone;
    // While a worker still decodes it, the loop decodes a later entry the way a worker does
    // rather than wait idle: otherwise, once the workers run just ahead of it, the loop only
    // writes and the inflating stays on the workers.
    while (e.state == State::Decoding && LendAHandLocked(lock)) {
    }
    done_.Wait(lock, [&e] { return e.state != State::Decoding; });
    // Decrypted with another password than the loop's, the bytes would be another item's.
    const bool samePassword = password ? e.password == *password : e.password.empty();
    if (e.state == State::Ready && e.usable && e.dataOffset == dataOffset && SameJob(e.ran, job) && samePassword) {
      entry = &e;
    } else {
      ReleaseLocked(e);
      WakeWorkersLocked();
      return std::nullopt;
    }
    WakeWorkersLocked();  // the passed entries made room
  }

  // Whatever way the replay ends (a handler may throw), the entry's bytes return to the budget.
  struct ReleaseOnExit {
    TQPDecodeAhead& self;
    Entry& entry;
    ~ReleaseOnExit() {
      std::lock_guard<qp::platform::Mutex> lock(self.mutex_);
      self.ReleaseLocked(entry);
      self.WakeWorkersLocked();
    }
  } release{*this, *entry};
  itemsReplayed.fetch_add(1, std::memory_order_relaxed);
  return PlayBack(*entry, sink);
}

TQPDecodeResult TQPDecodeAhead::PlayBack(const Entry& entry, IQPDecodeSink& sink) {
  // The same calls the decoder made, ending where the real sink says stop; and a write
  // error of the destination is the decoder's WriteFailed, as when it decodes here.
  try {
    const uint8_t* at = entry.bytes.get();
    for (const Call& call : entry.calls) {
      if (call.write) {
        if (!sink.Write(at, static_cast<size_t>(call.value))) return TQPDecodeResult{TQPDecodeStatus::Cancelled, 0};
        at += call.value;
      } else if (!sink.Progress(call.value)) {
        return TQPDecodeResult{TQPDecodeStatus::Cancelled, 0};
      }
    }
  } catch (const EStreamIOError& e) {
    return QPDecodeResultOf(e);
  }
  return TQPDecodeResult{entry.status, 0};
}
