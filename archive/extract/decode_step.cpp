// Decoding one item's data, a step of the run: the item source positions on the item's local
// header, the item is planned (item_plan.h), opened with the password loop when encrypted, and
// then played back from a worker that decoded it ahead or run through the item decoder into
// the run's sink (the destination with the disk-full question, and the progress events).
// Every failure on the way is a TQPDecodeResult until Settle, the one place it raises.
#include <exception>
#include <vector>

#include "archive/base/exception.h"
#include "archive/crypt/item_decryptor.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/extract/item_source.h"
#include "archive/extract/run_host.h"
#include "archive/format/records.h"
#include "archive/io/stream.h"

// The destination of one item: writes with the disk-full question, and the progress events
// of the run (none for a decode outside a run).
class TQPExtractRun::Sink final : public IQPDecodeSink {
 public:
  Sink(TQPExtractRun& run, TQPStream& destination, const TDirItem& item)
      : run_(run),
        destination_(destination),
        storedName_(item.ItemName),
        divisor_(item.UncompressedSize() == 0 ? 2 : static_cast<long double>(item.UncompressedSize())) {}

  bool Write(const uint8_t* data, size_t count) override {
    const int64_t position = destination_.Position();
    for (;;) {
      if (destination_.Write(data, count) == count) return true;
      if (run_.host_.StopOnDiskFull()) {
        run_.cancel_ = true;
        return false;
      }
      destination_.SetPosition(position);
    }
  }

  bool Progress(uint64_t processed) override {
    if (!run_.reporting_) return true;
    IQPRunHost& host = run_.host_;
    const long double fraction = static_cast<long double>(processed) / divisor_;
    host.DoOnFileProgress(storedName_, static_cast<double>(fraction * 100), run_.operation_, ppProcess, run_.cancel_);
    if (run_.cancel_) return false;
    const long double total = run_.itemsTotal_ > 0 ? run_.itemsTotal_ : 1;
    host.DoOnOverallProgress(static_cast<double>((fraction + run_.itemsDone_) / total * 100), run_.operation_,
                             ppProcess, run_.cancel_);
    return !run_.cancel_;
  }

 private:
  TQPExtractRun& run_;
  TQPStream& destination_;
  const std::u16string& storedName_;
  const long double divisor_;
};

void TQPExtractRun::DecodeAlone(IQPRunHost& host, int32_t index, TQPStream& destination) {
  TQPExtractRun run(host, poExtract);
  run.reporting_ = false;
  // An item skipped for want of a password leaves the stream as it was.
  static_cast<void>(run.DecodeItem(index, destination));
}

bool TQPExtractRun::DecodeItem(int32_t index, TQPStream& destination) {
  return Settle(DecodeData(host_.RunDirectory().ItemRef(index), destination));
}

TQPDecodeResult TQPExtractRun::DecodeData(const TDirItem& item, TQPStream& destination) {
  IQPItemSource& source = host_.ItemSource();
  try {
    if (!source.SeekToItem(item)) return {TQPDecodeStatus::Damaged, 0};
    uint8_t raw[TLocalFileHeader::kSize];
    if (!source.ReadBlock(raw, sizeof raw)) return {TQPDecodeStatus::Truncated, 0};
    TLocalFileHeader local;
    local.Parse(raw);
    source.Skip(static_cast<uint64_t>(local.NameLength) + local.ExtraLength);
    const TQPItemPlan plan = QPPlanItemData(QPItemFactsOf(item), local, source.DataEnd());
    if (plan.Status != TQPDecodeStatus::Done) return {plan.Status, 0};
    if (plan.Decryptor) {
      // The item's decryption state lives in the plan, released (keys wiped) on every way out.
      const TQPDecodeResult opened = OpenEncrypted(item, plan, source);
      if (opened.Status != TQPDecodeStatus::Done) return opened;
    }
    Sink sink(*this, destination, item);
    // An item a worker decoded ahead is played back instead (decode_ahead.h); the workers try
    // the password that opened this one on the encrypted items they take next.
    const std::string* password = plan.Decryptor ? &source.CurrentPassword() : nullptr;
    if (password) ahead_.UsePassword(*password);
    if (const auto ahead = ahead_.Replay(item.LocalHeaderOffset(), plan.DataOffset, plan.Job, password, sink))
      return *ahead;
    return TQPItemDecoder(inflater_, &decryptAhead_).Decode(plan.Job, source, plan.Decryptor.get(), sink);
  } catch (const EStreamError&) {
    // An offset or length that leads outside the archive is damaged data, not a crash.
    return {TQPDecodeStatus::Damaged, 0};
  } catch (const EStreamIOError& e) {
    return QPDecodeResultOf(e);
  }
}

TQPDecodeResult TQPExtractRun::OpenEncrypted(const TDirItem& item, const TQPItemPlan& plan, IQPItemSource& source) {
  IQPItemDecryptor& crypt = *plan.Decryptor;
  std::vector<uint8_t> header(crypt.HeaderSize());
  if (!source.ReadBlock(header.data(), header.size())) return {TQPDecodeStatus::Truncated, 0};
  // Asking for other passwords, and then skipping the item for want of one, would only hide
  // that the data is AES of a strength not supported.
  if (plan.AesOfUnknownStrength && !crypt.CheckPassword(header, source.CurrentPassword()))
    return {TQPDecodeStatus::Unsupported, 0};
  if (!source.OpenWithPassword(crypt, header, item.ItemName)) return {TQPDecodeStatus::Skipped, 0};
  return {TQPDecodeStatus::Done, 0};
}

bool TQPExtractRun::Settle(const TQPDecodeResult& result) {
  const TComponent* component = host_.RunComponent();
  switch (result.Status) {
    case TQPDecodeStatus::Done:
      return true;
    case TQPDecodeStatus::Cancelled:
    case TQPDecodeStatus::Skipped:
      return false;
    case TQPDecodeStatus::ReadFailed:
      // The archive could not be read: not damaged data, so ExtractCorruptedFiles has no say.
      throw EQPException(neCannotOpenFile, component, {host_.ItemSource().ShownVolumeName()}, result.SystemError);
    case TQPDecodeStatus::WriteFailed:
      // A destination that refuses data for another reason than a full disk fails the item
      // with the system's cause; asking for another disk would not help.
      throw EQPException(neWriteError, component, {}, result.SystemError);
    case TQPDecodeStatus::Unsupported:
      throw EQPException(neCorruptedItem, component);
    case TQPDecodeStatus::Truncated:
    case TQPDecodeStatus::Damaged:
    case TQPDecodeStatus::CheckFailed:
      // Extracting damaged data may be wanted; a test that passed it would be a lie.
      if (!host_.KeepCorruptedItems() || operation_ == poTest) throw EQPException(neCorruptedItem, component);
      return true;
  }
  return false;
}
