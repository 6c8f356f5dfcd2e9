// The follow-up launch after an extraction run: which start.ini is followed and which file
// its first line may open. Only the archive's own start.ini, as this run left it, is read,
// and only a file inside the destination that this run did not fail to put there is opened.
#pragma once

#include <string>

#include "app/run_record.h"

struct TFollowUp {
  // The file to open through the shell; empty: nothing.
  std::u16string open;
  // Why a launch the archive asked for is refused, for the user (German, like the window);
  // empty when nothing is refused.
  std::u16string refusal;
};

// Decides the follow-up for a run into `baseDir` (the destination as typed) that `record`
// describes. Raises Exception when the start.ini to follow holds no line at all, as reading
// its first line fails then.
TFollowUp DecideFollowUp(const TRunRecord& record, const std::u16string& baseDir);

// The user's message for a run that was aborted although the archive asked for a launch.
std::u16string AbortedLaunchText();
