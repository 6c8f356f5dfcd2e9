// One item's data outside the steps of a run: opening it, writing its output, settling the
// result, and decoding it alone (ExtractItemToStream).
#include "archive/extract/item_data.h"

#include <vector>

#include "archive/base/exception.h"
#include "archive/crypt/item_decryptor.h"
#include "archive/crypt/password_loop.h"
#include "archive/extract/item_decoder.h"
#include "archive/extract/run_borrows.h"
#include "archive/extract/run_events.h"
#include "archive/extract/run_threads.h"
#include "archive/format/dir_item.h"
#include "archive/format/item_path.h"
#include "archive/format/records.h"
#include "archive/source/archive_source.h"

namespace {

// Reads the encryption header and opens the item with the password loop.
TQPDecodeResult OpenEncrypted(const TQPItemPlan& plan, const std::u16string& name, TQPArchiveSource& source,
                              IQPPasswordPrompt& prompt) {
  IQPItemDecryptor& crypt = *plan.Decryptor;
  std::vector<uint8_t> header(crypt.HeaderSize());
  if (!source.ReadBlock(header.data(), header.size())) return {TQPDecodeStatus::Truncated, 0};
  // Asking for other passwords, and then skipping the item for want of one, would only hide
  // that the data is AES of a strength not supported.
  if (plan.AesOfUnknownStrength && !crypt.CheckPassword(header, prompt.Password()))
    return {TQPDecodeStatus::Unsupported, 0};
  if (!QPOpenWithPassword(crypt, header, name, prompt)) return {TQPDecodeStatus::Skipped, 0};
  return {TQPDecodeStatus::Done, 0};
}

// The destination of an item decoded alone: writes with the disk-full question, no events.
class AloneSink final : public IQPDecodeSink {
 public:
  AloneSink(TQPStream& destination, const TQPRunBorrows& borrows) : destination_(destination), borrows_(borrows) {}
  bool Write(const uint8_t* data, size_t count) override {
    return QPWriteAsking(destination_, data, count, borrows_.Events, borrows_.Source.ArchiveFileName());
  }
  bool Progress(uint64_t) override { return true; }

 private:
  TQPStream& destination_;
  const TQPRunBorrows& borrows_;
};

}  // namespace

TQPDecodeResult QPOpenItemData(const TDirItem& item, const std::u16string& name, TQPArchiveSource& source,
                               IQPPasswordPrompt& prompt, TQPItemPlan& plan) {
  if (!source.SeekToItem(item)) return {TQPDecodeStatus::Damaged, 0};
  uint8_t raw[TLocalFileHeader::kSize];
  if (!source.ReadBlock(raw, sizeof raw)) return {TQPDecodeStatus::Truncated, 0};
  TLocalFileHeader local;
  local.Parse(raw);
  source.Skip(static_cast<uint64_t>(local.NameLength) + local.ExtraLength);
  plan = QPPlanItemData(QPItemFactsOf(item), local, source.DataEnd());
  if (plan.Status != TQPDecodeStatus::Done) return {plan.Status, 0};
  // The item's decryption state lives in the plan, released (keys wiped) on every way out.
  if (plan.Decryptor) return OpenEncrypted(plan, name, source, prompt);
  return {TQPDecodeStatus::Done, 0};
}

bool QPWriteAsking(TQPStream& destination, const uint8_t* data, size_t count, IQPRunEvents& events,
                   const std::u16string& archiveName) {
  const int64_t position = destination.Position();
  for (;;) {
    if (destination.Write(data, count) == count) return true;
    bool stop = false;
    events.DoOnDiskFull(-1, archiveName, stop);
    if (stop) return false;
    destination.SetPosition(position);
  }
}

bool QPSettleDecode(const TQPDecodeResult& result, const TQPRunBorrows& borrows, TQPProcessOperation operation) {
  const TComponent* component = borrows.Component;
  switch (result.Status) {
    case TQPDecodeStatus::Done:
      return true;
    case TQPDecodeStatus::Cancelled:
    case TQPDecodeStatus::Skipped:
      return false;
    case TQPDecodeStatus::ReadFailed:
      // The archive could not be read: not damaged data, so ExtractCorruptedFiles has no say.
      throw EQPException(neCannotOpenFile, component, {borrows.Source.ShownVolumeName()}, result.SystemError);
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
      if (!borrows.KeepCorrupted || operation == poTest) throw EQPException(neCorruptedItem, component);
      return true;
  }
  return false;
}

void QPDecodeItemAlone(const TQPRunBorrows& borrows, const TDirItem& item, TQPStream& destination,
                       TQPInflaterChoice inflater) {
  const TQPDecodeResult result = QPDecodeGuarded([&]() -> TQPDecodeResult {
    TQPItemPlan plan;
    const TQPDecodeResult opened =
        QPOpenItemData(item, QPEnginePathOf(item.ItemName), borrows.Source, borrows.Prompt, plan);
    if (opened.Status != TQPDecodeStatus::Done) return opened;
    AloneSink sink(destination, borrows);
    // Buffers and helper threads of its own: one large item gains from inflating ahead too.
    TQPDecoderTools tools;
    TQPRunThreads threads;
    return TQPItemDecoder(tools, inflater, &threads).Decode(plan.Job, borrows.Source, plan.Decryptor.get(), sink);
  });
  // An item skipped for want of a password leaves the stream as it was.
  static_cast<void>(QPSettleDecode(result, borrows, poExtract));
}
