// TQPExtractRun: one run of the per-item loop (an ExtractFiles or a TestFiles), owning what
// lives exactly as long as the run: the counters, Cancel, the decoder's buffers and workers,
// and the destination rules learnt on the way (folders made, listings, drive kinds). It
// borrows the component's events, the archive source and the password prompt for the run's
// length (run_borrows.h), never the component itself; per-item state lives in the steps of
// one item and in the decode job.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "archive/base/run_settings.h"
#include "archive/base/types.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/item_plan.h"
#include "archive/extract/run_borrows.h"
#include "archive/extract/run_threads.h"
#include "platform/platform.h"

class TQPPendingFile;
class TQPStream;
struct TDirItem;

class TQPExtractRun {
 public:
  TQPExtractRun(const TQPRunBorrows& borrows, TQPProcessOperation operation, const TQPRunSettings& settings)
      : borrows_(borrows), operation_(operation), settings_(settings) {}
  TQPExtractRun(const TQPExtractRun&) = delete;
  TQPExtractRun& operator=(const TQPExtractRun&) = delete;

  // The loop over the tagged items: every one when `itemIndex` is -1, else that one only.
  void Process(int32_t itemIndex);

 private:
  class Sink;

  const TQPRunBorrows borrows_;
  const TQPProcessOperation operation_;
  const TQPRunSettings settings_;
  int32_t itemsDone_ = 0;
  int32_t itemsTotal_ = 0;
  // Set by a progress handler, or by the answer Cancel to a full disk; ends the run.
  bool cancel_ = false;
  // The decoder's buffers, kept for every item of the run.
  TQPDecoderTools tools_;

  // One item with its retries; false when the run is to end after it (Abort).
  [[nodiscard]] bool ProcessItem(int32_t index);
  // `name` is the item's name in the engine path form, made once for all its events.
  void TestOneItem(int32_t index, const std::u16string& name);
  // The folder items are extracted below, with a trailing '\'.
  std::u16string DestinationBase();

  // ----- decoding one item's data (decode_step.cpp) -----
  // Decodes item `index` into `destination` with the run's progress events; raises what a
  // failure calls for. False when nothing is to be kept although nothing failed (cancelled,
  // or skipped for want of a password).
  [[nodiscard]] bool DecodeItem(int32_t index, const std::u16string& name, TQPStream& destination);
  TQPDecodeResult DecodeData(const TDirItem& item, const std::u16string& name, TQPStream& destination);

  // ----- the steps of extracting one item (extract_item.cpp) -----
  // `base` is the destination folder with its trailing '\'.
  void ExtractOneItem(int32_t index, const std::u16string& name, const std::u16string& base);
  // Where the item (engine path `itemPath`) goes: `name` after OnExtractFile (which may change
  // it and `attr`), the name checks and the folders it needs, and `dest`; false for a folder
  // item, which needs no more.
  [[nodiscard]] bool ResolveDestination(const TDirItem& item, const std::u16string& itemPath, std::u16string& name,
                                        uint32_t& attr, const std::u16string& base, std::u16string& dest);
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

  // Every thread of the run: the loop's helpers and the decode-ahead workers. After the
  // buffers their jobs use, so that the threads end before those go.
  TQPRunThreads threads_;
  // The workers' plan and recordings; last, so that their jobs are stopped first when the run
  // ends, while the threads are still there.
  TQPDecodeAhead ahead_;
};
