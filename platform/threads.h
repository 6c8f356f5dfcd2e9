// Threads, mutexes and condition variables from the system itself: SRW locks, condition
// variables and CreateThread on Win32, pthreads on POSIX. The engine's two helper threads
// (inflating and decrypting ahead) need no more than this, and taking it straight from the
// system keeps the self-extractor free of the C++ library's thread emulation layer, which
// would otherwise add about 30 KB to every archive shipped with the stub.
//
// Mutex has lock()/unlock() so std::lock_guard and std::unique_lock work with it; Lock is the
// scoped hold that clang's thread-safety analysis understands (thread_safety.h).
#pragma once

#include <atomic>
#include <mutex>

#include "platform/thread_safety.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace qp::platform {

class QP_CAPABILITY("mutex") Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock() QP_ACQUIRE();
  void unlock() QP_RELEASE();

 private:
  friend class Condition;
#ifdef _WIN32
  void* lock_ = nullptr;  // an SRWLOCK: one pointer, statically initialised to zero
#else
  pthread_mutex_t lock_;
#endif
};

// A mutex the thread holding it may lock again; unlocked as often as locked.
class RecursiveMutex {
 public:
  RecursiveMutex();
  ~RecursiveMutex();
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;
  void lock();
  void unlock();

 private:
#ifdef _WIN32
  void* lock_ = nullptr;         // an SRWLOCK
  std::atomic<unsigned long> owner_{0};  // thread id of the holder, 0 when free
  unsigned depth_ = 0;           // written only by the holder
#else
  pthread_mutex_t lock_;
#endif
};

// A Mutex held for a scope. Work that needs no lock may release it in between (Unlock, then
// Relock); a Condition releases it while it waits.
class QP_SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(Mutex& mutex) QP_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Lock() QP_RELEASE() {
    if (held_) mutex_.unlock();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Unlock() QP_RELEASE() {
    held_ = false;
    mutex_.unlock();
  }
  void Relock() QP_ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }

 private:
  friend class Condition;
  Mutex& mutex_;
  bool held_ = true;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Releases the held mutex while waiting; wakes may be spurious, so callers test a predicate.
  void Wait(std::unique_lock<Mutex>& held);
  // The same with a Lock; callers loop on their condition themselves, where the analysis sees
  // the lock held.
  void Wait(Lock& held);
  template <class Predicate>
  void Wait(std::unique_lock<Mutex>& held, Predicate ready) {
    while (!ready()) Wait(held);
  }
  void NotifyAll();

 private:
#ifdef _WIN32
  void* condition_ = nullptr;  // a CONDITION_VARIABLE, same as the lock
#else
  pthread_cond_t condition_;
#endif
};

// One thread running `entry(context)`. Join before destruction; the destructor joins a thread
// still running rather than leave it behind.
class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when the system cannot start a thread; callers then do the work themselves.
  bool Start(void (*entry)(void*), void* context);
  bool Running() const { return started_; }
  void Join();

 private:
  bool started_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  pthread_t thread_{};
#endif
};

// Processors available to this process (at least 1).
unsigned ProcessorCount();

}  // namespace qp::platform
