// TRecordingArchiver: the component's dispatchers, each followed by a note in the run record.
#include "app/recording_archiver.h"

void TRecordingArchiver::DoOnOverallProgress(double Progress, TQPProcessOperation Operation,
                                             TQPProgressPhase Phase, bool& Cancel) {
  // The run hands its own Cancel to the final report; a dispatcher without a handler clears
  // it, so it is read before.
  const bool cancelled = Cancel;
  TQuillpack::DoOnOverallProgress(Progress, Operation, Phase, Cancel);
  if (Phase == ppEnd && (cancelled || Cancel)) record_.RunCancelled();
}

void TRecordingArchiver::DoOnFileProgress(const std::u16string& FileName, double Progress,
                                          TQPProcessOperation Operation, TQPProgressPhase Phase, bool& Cancel) {
  const bool cancelled = Cancel;
  TQuillpack::DoOnFileProgress(FileName, Progress, Operation, Phase, Cancel);
  if (Phase == ppEnd) record_.ItemEnded(cancelled || Cancel);
}

void TRecordingArchiver::DoOnPassword(const std::u16string& FileName, std::string& NewPassword, bool& SkipFile) {
  TQuillpack::DoOnPassword(FileName, NewPassword, SkipFile);
  if (SkipFile) record_.ItemSkipped();
}

void TRecordingArchiver::DoOnProcessFileFailure(const std::u16string& FileName, TQPProcessOperation Operation,
                                                int32_t NativeError, int32_t ErrorCode,
                                                const std::u16string& ErrorMessage, TQPAction& Action) {
  TQuillpack::DoOnProcessFileFailure(FileName, Operation, NativeError, ErrorCode, ErrorMessage, Action);
  record_.ItemFailed(Action);
}

void TRecordingArchiver::DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr, const std::string& Comment) {
  TQuillpack::DoOnExtractFile(FileName, FileAttr, Comment);
  // After the handler: the name the item is written under.
  record_.ItemStarted(FileName);
}
