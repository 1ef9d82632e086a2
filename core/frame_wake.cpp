/*
 * Builds an interruptible pause from a flag, a mutex and a condition variable.
 */
#include "core/frame_wake.h"

#include "core/timer_resolution.h"

namespace vestrano {

void FrameWake::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  condition_.notify_one();
}

bool FrameWake::SleepFor(Milliseconds duration) {
  ScopedTimerResolution resolution;
  std::unique_lock lock(mutex_);
  const bool woken = condition_.wait_until(lock, Clock::now() + duration, [&] { return woken_; });
  // Cleared while the lock is still held, so a later wake stays for the next sleep.
  woken_ = false;
  return woken;
}

}  // namespace vestrano
