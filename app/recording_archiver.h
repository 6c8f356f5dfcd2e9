// TRecordingArchiver: the window's archive component, a TQuillpack whose dispatchers also
// tell a TRunRecord what became of each item. Every dispatcher still does exactly what the
// component does (handlers, the component's own English questions); the record only listens.
#pragma once

#include "app/run_record.h"
#include "archive/component/archiver.h"

class TRecordingArchiver : public TQuillpack {
 public:
  // `record` must outlive the component.
  TRecordingArchiver(TComponent* owner, TRunRecord& record) : TQuillpack(owner), record_(record) {}

  void DoOnOverallProgress(double Progress, TQPProcessOperation Operation, TQPProgressPhase Phase,
                           bool& Cancel) override;
  void DoOnFileProgress(const std::u16string& FileName, double Progress, TQPProcessOperation Operation,
                        TQPProgressPhase Phase, bool& Cancel) override;
  void DoOnPassword(const std::u16string& FileName, std::string& NewPassword, bool& SkipFile) override;
  void DoOnProcessFileFailure(const std::u16string& FileName, TQPProcessOperation Operation, int32_t NativeError,
                              int32_t ErrorCode, const std::u16string& ErrorMessage, TQPAction& Action) override;
  void DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr, const std::string& Comment) override;

 private:
  TRunRecord& record_;
};
