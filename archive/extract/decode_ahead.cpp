// The decode-ahead workers: the plan of items made when the run starts, the workers' loop over
// it within the budget, their recording sink and positional source, and the replay.
#include "archive/extract/decode_ahead.h"

#include "archive/extract/run_threads.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "archive/directory/dir_array.h"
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
    const qp::platform::ReadResult got = reader_.ReadAt(offset_, buffer, count);
    if (!got.Outcome) throw EStreamIOError(true, got.Outcome.Error());
    offset_ += got.Bytes;
    return got.Bytes == count;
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

struct TQPDecodeAhead::Decoder {
  qp::platform::PositionalReader reader;
  std::unique_ptr<TQPDecoderTools> tools;
  qp::platform::Worker* thread = nullptr;  // the run's, running WorkerLoop as its one job
};

TQPDecodeAhead::TQPDecodeAhead() = default;

uint64_t TQPDecodeAhead::ItemsReplayed() { return itemsReplayed.load(); }
uint64_t TQPDecodeAhead::ItemsDecoded() { return itemsDecoded.load(); }
TQPDecodeAhead::~TQPDecodeAhead() { Stop(); }

void TQPDecodeAhead::Start(const TQPDirArray& dir, uint64_t dataEnd, TQPFileStream* archive,
                           const std::string& password, const TQPRunSettings& settings, TQPRunThreads& threads) {
  Stop();
  const unsigned wanted = TQPRunThreads::DecodeWorkerCount(settings.Workers);
  choice_ = settings.Inflater;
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
  {
    qp::platform::Lock lock(mutex_);
    password_ = password;
  }
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<Decoder> decoder = MakeDecoder(*archive);
    if (!decoder) break;
    decoder->thread = &threads.DecodeWorker(i);
    if (!decoder->thread->Hand([this, d = decoder.get()] { WorkerLoop(*d); })) break;
    workers_.push_back(std::move(decoder));
  }
  if (workers_.empty()) return Stop();
  // The loop's own reader and inflater for the entries it decodes while it waits.
  hand_ = MakeDecoder(*archive);
}

std::unique_ptr<TQPDecodeAhead::Decoder> TQPDecodeAhead::MakeDecoder(TQPFileStream& archive) {
  auto decoder = std::make_unique<Decoder>();
  if (!decoder->reader.Open(archive.Handle(), archive.Path())) return nullptr;
  decoder->tools = std::make_unique<TQPDecoderTools>();
  return decoder;
}

void TQPDecodeAhead::Stop() {
  {
    qp::platform::Lock lock(mutex_);
    quit_ = true;
  }
  room_.NotifyAll();
  done_.NotifyAll();
  for (auto& decoder : workers_) decoder->thread->Wait();
  workers_.clear();
  hand_.reset();
  entries_.clear();
  byOffset_.clear();
  qp::platform::Lock lock(mutex_);
  spare_.clear();
  spareBytes_ = 0;
  next_ = passed_ = 0;
  held_ = 0;
  qp_crypto_detail::SecureZero(password_.data(), password_.size());
  password_ = {};
}

void TQPDecodeAhead::WorkerLoop(Decoder& decoder) {
  qp::platform::Lock lock(mutex_);
  for (;;) {
    // The next entry in the loop's order, once the budget and the window have room for it;
    // entries the loop took or passed meanwhile are stepped over. The entry the loop will come
    // to next is its own: it decodes that one itself while the workers decode the ones after
    // it. Were a worker to take it, the loop would only wait for it and write, and the
    // inflating would stay on one processor.
    ++sleeping_;
    size_t i = std::max(next_, passed_ + 1);
    while (!quit_ && i < entries_.size() && entries_[i].state == State::Waiting &&
           (held_ + entries_[i].facts.UncompressedSize > kBudget || i >= passed_ + kItemsAhead)) {
      room_.Wait(lock);
      i = std::max(next_, passed_ + 1);
    }
    --sleeping_;
    if (quit_ || i >= entries_.size()) return;
    next_ = i + 1;
    Entry& entry = entries_[i];
    if (entry.state != State::Waiting) continue;
    DecodeTakenLocked(decoder, entry);
  }
}

void TQPDecodeAhead::DecodeTakenLocked(Decoder& decoder, Entry& entry) {
  entry.state = State::Decoding;
  held_ += entry.facts.UncompressedSize;
  // The held lock is let go while the entry decodes, and taken again before the caller's
  // scope goes on.
  mutex_.unlock();
  Decode(decoder, entry);
  if (entry.out->usable) itemsDecoded.fetch_add(1, std::memory_order_relaxed);
  mutex_.lock();
  if (entry.abandoned)
    ReleaseLocked(entry);
  else
    entry.state = State::Ready;
  done_.NotifyAll();
}

bool TQPDecodeAhead::LendAHandLocked() {
  if (!hand_ || quit_) return false;
  // The first entry behind the current one that nobody took: the one the loop needs soonest.
  const size_t end = std::min(entries_.size(), passed_ + kItemsAhead);
  for (size_t i = passed_; i < end; ++i) {
    Entry& entry = entries_[i];
    if (entry.state != State::Waiting) continue;
    if (held_ + entry.facts.UncompressedSize > kBudget) return false;
    next_ = std::max(next_, i + 1);
    DecodeTakenLocked(*hand_, entry);
    return true;
  }
  return false;
}

void TQPDecodeAhead::Decode(Decoder& decoder, Entry& entry) {
  Decoded& out = *entry.out;
  out.usable = false;
  // The local header, read as the loop reads it, says where the data starts.
  uint8_t raw[TLocalFileHeader::kSize];
  const qp::platform::ReadResult head = decoder.reader.ReadAt(entry.facts.LocalHeaderOffset, raw, sizeof raw);
  if (!head.Outcome || head.Bytes != sizeof raw) return;
  TLocalFileHeader local;
  local.Parse(raw);
  const TQPItemPlan plan = QPPlanItemData(entry.facts, local, dataEnd_);
  if (plan.Status != TQPDecodeStatus::Done || plan.AesOfUnknownStrength) return;
  uint64_t dataOffset = plan.DataOffset;
  if (plan.Decryptor && !Open(decoder, out, *plan.Decryptor, dataOffset)) return;
  out.dataOffset = plan.DataOffset;
  const TQPDecodeJob& job = out.ran = plan.Job;
  try {
    if (job.UncompressedSize > 0) TakeBuffer(out, static_cast<size_t>(job.UncompressedSize));
    out.steps.Reset(out.bytes.get(), job.UncompressedSize, &quit_);
    TQPPositionalSource source(decoder.reader, dataOffset);
    // No threads of its own for inflating ahead: the workers are the further processors.
    const TQPDecodeResult result =
        TQPItemDecoder(*decoder.tools, choice_).Decode(job, source, plan.Decryptor.get(), out.steps);
    out.status = result.Status;
    out.usable = Reproducible(result.Status);
  } catch (const std::bad_alloc&) {
    // No memory for this item here: the loop decodes it as it streams.
  }
  if (!out.usable) {
    qp::platform::Lock lock(mutex_);
    KeepBufferLocked(out);
  }
}

bool TQPDecodeAhead::Open(Decoder& decoder, Decoded& out, IQPItemDecryptor& decryptor, uint64_t& dataOffset) {
  std::vector<uint8_t> header(decryptor.HeaderSize());
  const qp::platform::ReadResult got = decoder.reader.ReadAt(dataOffset, header.data(), header.size());
  if (!got.Outcome || got.Bytes != header.size()) return false;
  {
    qp::platform::Lock lock(mutex_);
    out.password = password_;
  }
  if (!decryptor.CheckPassword(header, out.password)) return false;
  dataOffset += header.size();
  return true;
}

void TQPDecodeAhead::UsePassword(const std::string& password) {
  if (workers_.empty()) return;
  qp::platform::Lock lock(mutex_);
  if (password_ == password) return;
  qp_crypto_detail::SecureZero(password_.data(), password_.size());
  password_ = password;
}

void TQPDecodeAhead::TakeBuffer(Decoded& out, size_t size) {
  {
    qp::platform::Lock lock(mutex_);
    // The smallest spare that holds the item.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it)
      if (it->size >= size && (best == spare_.end() || it->size < best->size)) best = it;
    if (best != spare_.end()) {
      out.bytes = std::move(best->bytes);
      out.capacity = best->size;
      spareBytes_ -= best->size;
      spare_.erase(best);
      return;
    }
  }
  out.bytes.reset(new uint8_t[size]);
  out.capacity = size;
}

void TQPDecodeAhead::KeepBufferLocked(Decoded& out) {
  if (out.bytes && spareBytes_ + out.capacity <= kSpareBytes) {
    spareBytes_ += out.capacity;
    spare_.push_back({out.capacity, std::move(out.bytes)});
  }
  out.bytes.reset();
  out.capacity = 0;
  out.steps.Clear();
}

void TQPDecodeAhead::ReleaseLocked(Entry& entry) {
  if (entry.state == State::Decoding || entry.state == State::Ready) held_ -= entry.facts.UncompressedSize;
  entry.state = State::Gone;
  KeepBufferLocked(*entry.out);
  qp_crypto_detail::SecureZero(entry.out->password.data(), entry.out->password.size());
  entry.out->password = {};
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
    qp::platform::Lock lock(mutex_);
    if (index < passed_) return std::nullopt;  // asked again (a retry): decoded as usual
    PassLocked(index);
    passed_ = index + 1;
    Entry& e = entries_[index];
    // Not begun: the loop does it itself at once rather than wait for a worker.
    if (e.state == State::Waiting) e.state = State::Gone;
    // While a worker still decodes it, the loop decodes a later entry the way a worker does
    // rather than wait idle: otherwise, once the workers run just ahead of it, the loop only
    // writes and the inflating stays on the workers.
    while (e.state == State::Decoding && LendAHandLocked()) {
    }
    while (e.state == State::Decoding) done_.Wait(lock);
    // Ready: what the worker wrote is the loop's to read now (HandedOver).
    const Decoded& out = *e.out;
    // Decrypted with another password than the loop's, the bytes would be another item's.
    const bool samePassword = password ? out.password == *password : out.password.empty();
    if (e.state == State::Ready && out.usable && out.dataOffset == dataOffset && SameJob(out.ran, job) && samePassword) {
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
      qp::platform::Lock lock(self.mutex_);
      self.ReleaseLocked(entry);
      self.WakeWorkersLocked();
    }
  } release{*this, *entry};
  itemsReplayed.fetch_add(1, std::memory_order_relaxed);
  return entry->out->steps.Play(sink, entry->out->status);
}
