// TQPExtractRun: one run of the per-item loop (an ExtractFiles or a TestFiles), owning what
// lives exactly as long as the run: the counters, Cancel, the decoder's buffers and workers,
// and the destination rules learnt on the way (folders made, listings, drive kinds). It
// borrows the component that started it (IQPRunHost) for the run's length; per-item state
// lives in the steps of one item and in the decode job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "archive/base/types.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/decrypt_ahead.h"
#include "archive/extract/inflater.h"
#include "archive/extract/item_plan.h"
#include "platform/platform.h"

class IQPRunHost;
class IQPItemSource;
class TQPPendingFile;
class TQPStream;
struct TDirItem;

class TQPExtractRun {
 public:
  TQPExtractRun(IQPRunHost& host, TQPProcessOperation operation) : host_(host), operation_(operation) {}
  TQPExtractRun(const TQPExtractRun&) = delete;
  TQPExtractRun& operator=(const TQPExtractRun&) = delete;

  // The loop over the tagged items: every one when `itemIndex` is -1, else that one only.
  void Process(int32_t itemIndex);

  // Decodes item `index` into `destination` outside any run: no progress events, and a
  // failure raises as it would in an extraction.
  static void DecodeAlone(IQPRunHost& host, int32_t index, TQPStream& destination);

 private:
  class Sink;

  IQPRunHost& host_;
  const TQPProcessOperation operation_;
  // Off for a decode outside a run, which raises no progress events.
  bool reporting_ = true;
  int32_t itemsDone_ = 0;
  int32_t itemsTotal_ = 0;
  // Set by a progress handler, or by the answer Cancel to a full disk; ends the run.
  bool cancel_ = false;
  // The decoder's buffers (and its inflate-ahead thread), kept for every item of the run so
  // that memory stays fixed and small items pay no allocation.
  TQPInflater inflater_;
  // The second input buffer and thread that decrypt the next block of an encrypted item.
  TQPDecryptAhead decryptAhead_;

  // One item with its retries; false when the run is to end after it (Abort).
  [[nodiscard]] bool ProcessItem(int32_t index);
  void TestOneItem(int32_t index);

  // ----- decoding one item's data (decode_step.cpp) -----
  // Decodes item `index` into `destination` with the run's progress events; raises what a
  // failure calls for. False when nothing is to be kept although nothing failed (cancelled,
  // or skipped for want of a password).
  [[nodiscard]] bool DecodeItem(int32_t index, TQPStream& destination);
  TQPDecodeResult DecodeData(const TDirItem& item, TQPStream& destination);
  // Reads the encryption header and opens the item with the password loop.
  TQPDecodeResult OpenEncrypted(const TDirItem& item, const TQPItemPlan& plan, IQPItemSource& source);
  // The one place where a failure of decoding becomes the component's exception.
  [[nodiscard]] bool Settle(const TQPDecodeResult& result);

  // ----- the steps of extracting one item (extract_item.cpp) -----
  // `base` is the destination folder with its trailing '\'.
  void ExtractOneItem(int32_t index, const std::u16string& base);
  // Where the item goes (`dest`), after OnExtractFile (which may change `name` and `attr`),
  // the name checks and the folders it needs; false for a folder item, which needs no more.
  [[nodiscard]] bool ResolveDestination(const TDirItem& item, std::u16string& name, uint32_t& attr, const std::u16string& base,
                          std::u16string& dest);
  // The file the item's data is written to, after the overwrite rules; null when the rules
  // keep the existing file.
  std::unique_ptr<TQPPendingFile> DecideOverwrite(const TDirItem& item, const std::u16string& name,
                                                  std::u16string& dest);
  // The run's destination for the folder `base` (the one the person chose).
  qp::platform::Destination& DestinationAt(const std::u16string& base);
  // Creates a destination folder, once per run for each folder; the failure's cause with it.
  [[nodiscard]] qp::platform::Status EnsureDirectory(const std::u16string& folder);
  // The flush rule's question, answered once per drive and run.
  [[nodiscard]] bool OnRemovableDrive(const std::u16string& path);

  // The destination folders made sure of in this run, so that items alternating between
  // folders do not walk each folder's tree again from the root; the last one apart, since
  // items mostly arrive folder by folder.
  std::u16string lastEnsuredDir_;
  std::unordered_set<std::u16string> ensuredDirs_;
  // Where the run writes: the chosen folder held, and each folder's listing checked once per
  // run, not once per file. Made at the first item extracted (a test writes nothing).
  std::optional<qp::platform::Destination> destination_;
  // Whether the destination's drive (by letter) is removable, for the flush rule: a drive
  // does not change its type during a run, and asking costs several system calls per file.
  // 0 not asked yet, 1 removable, 2 not; the last slot is the current drive's.
  uint8_t driveRemovable_[27] = {};

  // The workers that decode the run's items ahead of the loop; last, so that they are
  // stopped and joined first when the run ends.
  TQPDecodeAhead ahead_;
};
