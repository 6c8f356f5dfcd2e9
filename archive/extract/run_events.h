// IQPRunEvents: the events a run of the per-item loop raises, with the component's own
// dispatcher signatures. The component implements it with its published dispatchers, so a
// derived component that overrides a DoOn... dispatcher customises the run as before. Item
// names arrive in the engine path form.
#pragma once

#include <cstdint>
#include <string>

#include "archive/base/types.h"

class IQPRunEvents {
 public:
  virtual void DoOnOverallProgress(double Progress, TQPProcessOperation Operation, TQPProgressPhase Phase,
                                   bool& Cancel) = 0;
  virtual void DoOnFileProgress(const std::u16string& FileName, double Progress, TQPProcessOperation Operation,
                                TQPProgressPhase Phase, bool& Cancel) = 0;
  virtual void DoOnConfirmOverwrite(const std::u16string& SourceFileName, std::u16string& DestFileName,
                                    bool& Confirm) = 0;
  virtual void DoOnConfirmProcessFile(const std::u16string& FileName, TQPProcessOperation Operation,
                                      bool& Confirm) = 0;
  virtual void DoOnProcessFileFailure(const std::u16string& FileName, TQPProcessOperation Operation,
                                      int32_t NativeError, int32_t ErrorCode, const std::u16string& ErrorMessage,
                                      TQPAction& Action) = 0;
  // Hands the name back in the stored form (see the component's dispatcher).
  virtual void DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr, const std::string& Comment) = 0;
  // The disk-full question; Cancel true when the person chose to stop.
  virtual void DoOnDiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName, bool& Cancel) = 0;

 protected:
  ~IQPRunEvents() = default;
};
