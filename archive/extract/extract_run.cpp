// One run of the per-item loop: for each tagged item the confirmation, progress and the
// extraction (or test), with retry, ignore, abort and cancel; the overall progress around it.
#include "archive/base/exception.h"
#include "archive/directory/dir_array.h"
#include "archive/extract/extract_run.h"
#include "archive/extract/run_events.h"
#include "archive/crypt/password_loop.h"
#include "archive/format/item_path.h"
#include "archive/source/archive_source.h"

void TQPExtractRun::Process(int32_t itemIndex) {
  TQPDirArray& dir = borrows_.Source.DirManager()->Directory;
  if (itemIndex == -1) {
    for (int32_t i = 0; i < dir.Count(); ++i)
      if (dir.ItemRef(i).IsTagged) ++itemsTotal_;
  } else {
    itemsTotal_ = 1;
  }

  borrows_.Events.DoOnOverallProgress(0.0, operation_, ppStart, cancel_);
  if (cancel_) return;

  const bool onePass = itemIndex != -1;
  // Decoding ahead on worker threads (decode_ahead.h): single-file archives, many items.
  if (!onePass) {
    TQPArchiveSource& source = borrows_.Source;
    ahead_.Start(dir, source.DataEnd(), source.ConcurrentArchive(), borrows_.Prompt.Password(), settings_, threads_);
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
  borrows_.Events.DoOnOverallProgress(100.0, operation_, ppEnd, cancel_);
  cancel_ = cancel_ || cancelled;
}

std::u16string TQPExtractRun::DestinationBase() {
  std::u16string& current = borrows_.RememberedCurrentDir;
  if (current.empty()) current = qp::platform::CurrentFolder();
  std::u16string base = borrows_.BaseDir.empty() ? current : borrows_.BaseDir;
  if (base.empty() || base.back() != u'\\') base += u'\\';
  return base;
}

bool TQPExtractRun::ProcessItem(int32_t index) {
  IQPRunEvents& events = borrows_.Events;
  // The one conversion of the item's name: every event of the item hears the engine path form.
  const std::u16string name = QPEnginePathOf(borrows_.Source.DirManager()->Directory.ItemRef(index).ItemName);
  for (;;) {
    TQPAction action = fxaIgnore;
    try {
      bool confirm = true;
      events.DoOnConfirmProcessFile(name, operation_, confirm);
      if (!confirm) return true;
      const std::u16string base = DestinationBase();
      events.DoOnFileProgress(name, 0.0, operation_, ppStart, cancel_);
      if (cancel_) return true;
      if (operation_ == poTest)
        TestOneItem(index, name);
      else
        ExtractOneItem(index, name, base);
      // A dispatcher without a handler clears Cancel; that must not undo a cancellation.
      const bool cancelled = cancel_;
      events.DoOnFileProgress(name, 100.0, operation_, ppEnd, cancel_);
      cancel_ = cancel_ || cancelled;
      if (!cancel_) ++itemsDone_;
      return true;
    } catch (const EQPException& e) {
      borrows_.FailureSystemError = e.SystemError;
      events.DoOnProcessFileFailure(name, operation_, e.NativeError, e.ErrorCode, e.Message(), action);
      borrows_.FailureSystemError = 0;
      if (action == fxaAbort) return false;
      if (action != fxaRetry) return true;
    }
  }
}
