// How many threads a run has, and where they are kept.
#include "archive/extract/run_threads.h"

#include <algorithm>

#include "platform/threads.h"

unsigned TQPRunThreads::DecodeWorkerCount(std::optional<unsigned> wanted) {
  const unsigned processors = qp::platform::ProcessorCount();
  // Without a setting, one processor is left to the loop: 8 processors give 7 workers and 1 gives
  // none, and an asked-for 10 is capped at 7.
  return std::min(wanted.value_or(processors > 1 ? processors - 1 : 0u), kMaxDecodeWorkers);
}

bool TQPRunThreads::MultiCore() {
  // The processor count is read once per process.
  static const bool multiCore = qp::platform::ProcessorCount() > 1;
  return multiCore;
}

qp::platform::Worker& TQPRunThreads::DecodeWorker(size_t index) {
  while (decoders_.size() <= index) decoders_.push_back(std::make_unique<qp::platform::Worker>());
  return *decoders_[index];
}
