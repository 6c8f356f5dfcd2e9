// TQPRunBorrows: what a run of the per-item loop, or one item decoded outside any run,
// borrows for its length: the component's events, the open archive's bytes (the archive
// source), the password prompt, and the few settings of the component it reads as it goes.
// The settings are references because they are read where they are used: a handler may
// change BaseDir or ExtractCorruptedFiles, and the built-in overwrite question the options,
// while a run goes on.
#pragma once

#include <string>

#include "archive/base/options.h"

class IQPRunEvents;
class IQPPasswordPrompt;
class TComponent;
class TQPArchiveSource;

struct TQPRunBorrows {
  IQPRunEvents& Events;
  TQPArchiveSource& Source;
  IQPPasswordPrompt& Prompt;
  // The component named in the exceptions raised.
  const TComponent* Component;
  const TQPOptions& Options;
  // ExtractCorruptedFiles: whether an extraction keeps the output of damaged data.
  const bool& KeepCorrupted;
  // The folder items are extracted below; empty for the process's current folder, which is
  // taken into `RememberedCurrentDir` once and kept.
  const std::u16string& BaseDir;
  std::u16string& RememberedCurrentDir;
  // The system's cause of the failure that OnProcessFileFailure is hearing of (0 for none).
  int& FailureSystemError;
};
