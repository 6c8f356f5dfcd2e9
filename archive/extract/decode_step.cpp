// Decoding one item's data, a step of the run: the item's data is opened (item_data.h: the
// archive source positions on its local header, the item is planned, an encrypted one is
// opened with the password loop), and then played back from a worker that decoded it ahead
// or run through the item decoder into the run's sink (the destination with the disk-full
// question, and the progress events). Every failure on the way is a TQPDecodeResult until it
// is settled, the one place it raises.
#include "archive/crypt/password_loop.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/extract/item_data.h"
#include "archive/extract/run_events.h"
#include "archive/io/stream.h"
#include "archive/source/archive_source.h"

// The destination of one item: writes with the disk-full question, and the progress events
// of the run.
class TQPExtractRun::Sink final : public IQPDecodeSink {
 public:
  Sink(TQPExtractRun& run, TQPStream& destination, const TDirItem& item, const std::u16string& name)
      : run_(run),
        destination_(destination),
        name_(name),
        divisor_(item.UncompressedSize() == 0 ? 2 : static_cast<long double>(item.UncompressedSize())) {}

  bool Write(const uint8_t* data, size_t count) override {
    const TQPRunBorrows& borrows = run_.borrows_;
    if (QPWriteAsking(destination_, data, count, borrows.Events, borrows.Source.ArchiveFileName())) return true;
    run_.cancel_ = true;
    return false;
  }

  bool Progress(uint64_t processed) override {
    IQPRunEvents& events = run_.borrows_.Events;
    const long double fraction = static_cast<long double>(processed) / divisor_;
    events.DoOnFileProgress(name_, static_cast<double>(fraction * 100), run_.operation_, ppProcess, run_.cancel_);
    if (run_.cancel_) return false;
    const long double total = run_.itemsTotal_ > 0 ? run_.itemsTotal_ : 1;
    events.DoOnOverallProgress(static_cast<double>((fraction + run_.itemsDone_) / total * 100), run_.operation_,
                               ppProcess, run_.cancel_);
    return !run_.cancel_;
  }

 private:
  TQPExtractRun& run_;
  TQPStream& destination_;
  const std::u16string& name_;
  const long double divisor_;
};

bool TQPExtractRun::DecodeItem(int32_t index, const std::u16string& name, TQPStream& destination) {
  const TDirItem& item = borrows_.Source.DirManager()->Directory.ItemRef(index);
  return QPSettleDecode(DecodeData(item, name, destination), borrows_, operation_);
}

TQPDecodeResult TQPExtractRun::DecodeData(const TDirItem& item, const std::u16string& name, TQPStream& destination) {
  return QPDecodeGuarded([&]() -> TQPDecodeResult {
    TQPArchiveSource& source = borrows_.Source;
    TQPItemPlan plan;
    const TQPDecodeResult opened = QPOpenItemData(item, name, source, borrows_.Prompt, plan);
    if (opened.Status != TQPDecodeStatus::Done) return opened;
    Sink sink(*this, destination, item, name);
    // An item a worker decoded ahead is played back instead (decode_ahead.h); the workers try
    // the password that opened this one on the encrypted items they take next.
    const std::string* password = plan.Decryptor ? &borrows_.Prompt.Password() : nullptr;
    if (password) ahead_.UsePassword(*password);
    if (const auto ahead = ahead_.Replay(item.LocalHeaderOffset(), plan.DataOffset, plan.Job, password, sink))
      return *ahead;
    return TQPItemDecoder(tools_, settings_.Inflater, &threads_).Decode(plan.Job, source, plan.Decryptor.get(), sink);
  });
}
