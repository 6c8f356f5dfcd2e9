// Worker: one thread that takes a job handed to it, runs it and hands it back done, one job at
// a time. It is the engine's one way of putting work on another thread: the decrypting of the
// next block and the decode-ahead workers are jobs handed to one. HandedOver marks what a job
// and its owner share without a lock, because the hand-over orders their accesses.
#pragma once

#include <functional>

#include "platform/thread_safety.h"
#include "platform/threads.h"

namespace qp::platform {

class Worker {
 public:
  Worker() = default;
  ~Worker();  // waits for the job in hand, then ends and joins the thread
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Hands `job` to the thread (started the first time) once the one handed before is done.
  // False when the system gives no thread: the caller then does the work itself. A job must
  // not let an exception escape; it keeps what it raised for its owner.
  [[nodiscard]] bool Hand(std::function<void()> job) QP_EXCLUDES(mutex_);
  // Until the job handed last is done; at once when there is none.
  void Wait() QP_EXCLUDES(mutex_);

 private:
  static void Entry(void* self);
  void Loop() QP_EXCLUDES(mutex_);

  Thread thread_;
  Mutex mutex_;
  Condition changed_;
  std::function<void()> job_ QP_GUARDED_BY(mutex_);
  bool pending_ QP_GUARDED_BY(mutex_) = false;  // handed and not yet done
  bool quit_ QP_GUARDED_BY(mutex_) = false;
};

// A value that one side writes before a hand-over (Hand, or a state set under a lock) and the
// other reads only after it (Wait, or that state seen under the lock): never both at once, so
// it needs no lock of its own. The wrapper says so where it is declared.
template <class T>
class HandedOver {
 public:
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
};

}  // namespace qp::platform
