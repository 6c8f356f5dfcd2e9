// The worker thread and its hand-over.
#include "platform/worker.h"

#include <utility>

namespace qp::platform {

Worker::~Worker() {
  if (!thread_.Running()) return;
  Wait();
  {
    Lock lock(mutex_);
    quit_ = true;
  }
  changed_.NotifyAll();
  thread_.Join();
}

bool Worker::Hand(std::function<void()> job) {
  Wait();
  if (!thread_.Running() && !thread_.Start(&Worker::Entry, this)) return false;
  {
    Lock lock(mutex_);
    job_ = std::move(job);
    pending_ = true;
  }
  changed_.NotifyAll();
  return true;
}

void Worker::Wait() {
  Lock lock(mutex_);
  while (pending_) changed_.Wait(lock);
}

void Worker::Entry(void* self) { static_cast<Worker*>(self)->Loop(); }

void Worker::Loop() {
  Lock lock(mutex_);
  for (;;) {
    while (!quit_ && !pending_) changed_.Wait(lock);
    if (quit_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.Unlock();
    job();
    job = nullptr;  // what the job holds goes before its owner hears it is done
    lock.Relock();
    pending_ = false;
    changed_.NotifyAll();
  }
}

}  // namespace qp::platform
