// One run of the per-item loop: for each tagged item the confirmation, progress and the
// extraction (or test), with retry, ignore, abort and cancel; the overall progress around it.
#include "archive/base/exception.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/extract/item_source.h"
#include "archive/extract/run_host.h"

void TQPExtractRun::Process(int32_t itemIndex) {
  TQPDirArray& dir = host_.RunDirectory();
  if (itemIndex == -1) {
    for (int32_t i = 0; i < dir.Count(); ++i)
      if (dir.ItemRef(i).IsTagged) ++itemsTotal_;
  } else {
    itemsTotal_ = 1;
  }

  host_.DoOnOverallProgress(0.0, operation_, ppStart, cancel_);
  if (cancel_) return;

  const bool onePass = itemIndex != -1;
  // Decoding ahead on worker threads (decode_ahead.h): single-file archives, many items.
  if (!onePass) {
    IQPItemSource& source = host_.ItemSource();
    ahead_.Start(dir, source.DataEnd(), source.ConcurrentArchive(), source.CurrentPassword(), settings_);
  }
  for (int32_t i = onePass ? itemIndex : 0; i >= 0 && i < dir.Count(); ++i) {
    TDirItem& item = dir.ItemRef(i);
    if (!item.IsTagged) {
      if (onePass) break;
      continue;
    }
    item.PendingOperation = operation_;
    if (!ProcessItem(i) || cancel_ || onePass) break;
  }

  const bool cancelled = cancel_;
  host_.DoOnOverallProgress(100.0, operation_, ppEnd, cancel_);
  cancel_ = cancel_ || cancelled;
}

bool TQPExtractRun::ProcessItem(int32_t index) {
  // The dispatchers take the stored name and hand the engine path form to the handlers.
  const std::u16string& name = host_.RunDirectory().ItemRef(index).ItemName;
  for (;;) {
    TQPAction action = fxaIgnore;
    try {
      bool confirm = true;
      host_.DoOnConfirmProcessFile(name, operation_, confirm);
      if (!confirm) return true;
      const std::u16string base = host_.DestinationBase();
      host_.DoOnFileProgress(name, 0.0, operation_, ppStart, cancel_);
      if (cancel_) return true;
      if (operation_ == poTest)
        TestOneItem(index);
      else
        ExtractOneItem(index, base);
      // A dispatcher without a handler clears Cancel; that must not undo a cancellation.
      const bool cancelled = cancel_;
      host_.DoOnFileProgress(name, 100.0, operation_, ppEnd, cancel_);
      cancel_ = cancel_ || cancelled;
      if (!cancel_) ++itemsDone_;
      return true;
    } catch (const EQPException& e) {
      host_.SetFailureSystemError(e.SystemError);
      host_.DoOnProcessFileFailure(name, operation_, e.NativeError, e.ErrorCode, e.Message(), action);
      host_.SetFailureSystemError(0);
      if (action == fxaAbort) return false;
      if (action != fxaRetry) return true;
    }
  }
}
