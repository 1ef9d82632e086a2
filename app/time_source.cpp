/*
 * Reads the steady clock and sleeps on it, either until a deadline or a stop request, or for a
 * fixed, uninterruptible time.
 */
#include "app/time_source.h"

#include <thread>

#include "app/timer_resolution.h"

namespace vestrano {

void StopSignal::Request() {
  {
    std::lock_guard lock(mutex_);
    // Nothing clears the flag, so later sleeps on this signal return at once.
    requested_ = true;
  }
  condition_.notify_all();
}

bool StopSignal::Requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void StopSignal::Notify() {
  // Taking the lock orders this wake-up after a sleeper's test of its condition.
  { std::lock_guard lock(mutex_); }
  condition_.notify_all();
}

TimePoint SteadyTimeSource::Now() const { return Clock::now(); }

bool SteadyTimeSource::SleepUntil(TimePoint deadline, StopSignal& stop) {
  ScopedTimerResolution resolution;
  // If the stop and the deadline coincide, the stop wins and the result is false.
  const bool stopped = stop.WaitUntil(deadline, [deadline] { return Clock::now() >= deadline; });
  return !stopped;
}

void SleepMilliseconds(Milliseconds duration) {
  ScopedTimerResolution resolution;
  std::this_thread::sleep_for(duration);
}

}  // namespace vestrano
