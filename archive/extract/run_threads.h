// TQPRunThreads: every thread a run of extraction uses, made in this one place, and the rule
// of how many there are. The loop gets two helpers for a large item it decodes itself (the
// next inflate call, the next block decrypted) on a machine with a second processor; the
// decode-ahead gets its workers, one per further processor unless the run's settings say
// otherwise. Each is a platform Worker, started at its first job and joined when this goes.
// Borrowers hand jobs over and wait for them; whoever lends them out owns this longer than
// the borrowers' jobs run, so that a Worker never waits on a job whose owner is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/worker.h"

class TQPRunThreads {
 public:
  static constexpr unsigned kMaxDecodeWorkers = 7;

  // How many decode-ahead workers a run gets: `wanted` when set, otherwise one per further
  // processor; never more than kMaxDecodeWorkers.
  static unsigned DecodeWorkerCount(std::optional<unsigned> wanted);

  // The loop's helpers: null on a single processor, where handing work over only costs.
  qp::platform::Worker* InflateHelper() { return MultiCore() ? &inflate_ : nullptr; }
  qp::platform::Worker* DecryptHelper() { return MultiCore() ? &decrypt_ : nullptr; }
  // Decode-ahead worker `index`, made when first asked for.
  qp::platform::Worker& DecodeWorker(size_t index);

 private:
  static bool MultiCore();

  qp::platform::Worker inflate_;
  qp::platform::Worker decrypt_;
  std::vector<std::unique_ptr<qp::platform::Worker>> decoders_;
};
