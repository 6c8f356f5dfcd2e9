// Threads on POSIX: pthreads.
#include "platform/threads.h"

#include <unistd.h>

namespace qp::platform {

namespace {

// Carries the entry and its context through the single pointer that pthread_create passes on;
// Start allocates it and RunThread frees it.
struct StartRecord {
  void (*entry)(void*);
  void* context;
};

// The record is copied out and freed before the entry runs, so a thread that never returns holds
// no heap block.
void* RunThread(void* parameter) {
  const StartRecord start = *static_cast<StartRecord*>(parameter);
  delete static_cast<StartRecord*>(parameter);
  start.entry(start.context);
  return nullptr;
}

}  // namespace

Mutex::Mutex() { pthread_mutex_init(&lock_, nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(&lock_); }
void Mutex::lock() { pthread_mutex_lock(&lock_); }
void Mutex::unlock() { pthread_mutex_unlock(&lock_); }

RecursiveMutex::RecursiveMutex() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // The attributes are only read at initialisation, so destroying them right after leaves the
  // mutex recursive.
  pthread_mutex_init(&lock_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}
RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&lock_); }
void RecursiveMutex::lock() { pthread_mutex_lock(&lock_); }
void RecursiveMutex::unlock() { pthread_mutex_unlock(&lock_); }

Condition::Condition() { pthread_cond_init(&condition_, nullptr); }
Condition::~Condition() { pthread_cond_destroy(&condition_); }
void Condition::Wait(std::unique_lock<Mutex>& held) { pthread_cond_wait(&condition_, &held.mutex()->lock_); }
// Both waits hand over the Mutex's own pthread lock, which the caller must hold.
void Condition::Wait(Lock& held) { pthread_cond_wait(&condition_, &held.mutex_.lock_); }
void Condition::NotifyAll() { pthread_cond_broadcast(&condition_); }

Thread::~Thread() { Join(); }

// A second Start before Join is refused; if the thread cannot be created, the record is freed here
// because RunThread never runs.
bool Thread::Start(void (*entry)(void*), void* context) {
  if (started_) return false;
  auto* start = new StartRecord{entry, context};
  if (pthread_create(&thread_, nullptr, RunThread, start) != 0) {
    delete start;
    return false;
  }
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  // Cleared so that the destructor's Join does nothing and Start may be called again.
  started_ = false;
}

unsigned ProcessorCount() {
  // Read once: glibc opens and parses a file under /sys for every call, and every run asks.
  static const unsigned processors = [] {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed query (-1) or zero still gives one processor, so callers never divide by zero.
    return count > 0 ? static_cast<unsigned>(count) : 1u;
  }();
  return processors;
}

}  // namespace qp::platform
