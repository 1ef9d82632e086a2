// LinkMutex: the one lock of the simulator link, taken only by LinkConnector and LinkPoller (and
// once at shutdown). Annotated so that clang's -Wthread-safety checks that the connection is only
// touched with the lock held; other compilers ignore the annotations.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#if defined(__clang__)
#define LINK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LINK_THREAD_ANNOTATION(x)
#endif

#define LINK_CAPABILITY(name) LINK_THREAD_ANNOTATION(capability(name))
#define LINK_SCOPED_CAPABILITY LINK_THREAD_ANNOTATION(scoped_lockable)
#define LINK_GUARDED_BY(mutex) LINK_THREAD_ANNOTATION(guarded_by(mutex))
#define LINK_ACQUIRE(...) LINK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define LINK_RELEASE(...) LINK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define LINK_TRY_ACQUIRE(...) LINK_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define LINK_EXCLUDES(...) LINK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace vestrano {

// Never taken recursively, never by the frame loop.
class LINK_CAPABILITY("mutex") LinkMutex {
 public:
  // Any thread.
  void Lock() LINK_ACQUIRE() { mutex_.lock(); }
  // Any thread that holds it.
  void Unlock() LINK_RELEASE() { mutex_.unlock(); }
  // Any thread. Takes the lock if it comes free within limit, trying each millisecond; false
  // otherwise. Only for shutdown, so a plain mutex serves and the workers' path stays lean.
  bool TryLockFor(std::chrono::milliseconds limit) LINK_TRY_ACQUIRE(true) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!mutex_.try_lock()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex mutex_;
};

// Holds LinkMutex for the life of a scope.
class LINK_SCOPED_CAPABILITY LinkLock {
 public:
  // Any thread.
  explicit LinkLock(LinkMutex& mutex) LINK_ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~LinkLock() LINK_RELEASE() { mutex_.Unlock(); }
  LinkLock(const LinkLock&) = delete;
  LinkLock& operator=(const LinkLock&) = delete;

 private:
  LinkMutex& mutex_;
};

}  // namespace vestrano
