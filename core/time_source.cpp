#include "core/time_source.h"

#include <thread>

#include "core/timer_resolution.h"

namespace vestrano {

void StopSignal::Request() {
  {
    // Under the lock, so a predicate wait cannot test the flag and then miss the wake-up.
    std::lock_guard lock(mutex_);
    requested_.store(1, std::memory_order_release);
  }
  condition_.notify_all();
  WakeSteadySleeper();
}

void StopSignal::Notify() {
  // Taking the lock orders this wake-up after a sleeper's test of its condition.
  { std::lock_guard lock(mutex_); }
  condition_.notify_all();
}

TimePoint SteadyTimeSource::Now() const { return Clock::now(); }

bool SteadyTimeSource::SleepUntil(TimePoint deadline, StopSignal& stop) {
  return !stop.SleepUntilSteady(deadline);
}

void SleepMilliseconds(Milliseconds duration) {
  ScopedTimerResolution resolution;
  std::this_thread::sleep_for(duration);
}

}  // namespace vestrano
