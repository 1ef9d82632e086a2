// TimeSource: the clock that workers read and sleep on.
//
// The program uses SteadyTimeSource (a monotonic clock; on Windows each sleep raises the timer
// resolution to 1 ms for its duration). Tests substitute a source that only moves when advanced,
// so one-second workers can be tested in milliseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vestrano {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Set once to ask a worker to stop; wakes any sleep waiting on it. Thread-safe.
class StopSignal {
 public:
  void Request();
  bool Requested() const;

  // Wakes sleepers so they re-test their wake-up condition (used by simulated time sources).
  void Notify();

  // Waits until `ready()` holds or a stop is requested, or until `deadline` on the real steady
  // clock. Returns true when the stop was requested.
  template <typename Predicate>
  bool WaitUntil(TimePoint deadline, Predicate ready) {
    std::unique_lock lock(mutex_);
    condition_.wait_until(lock, deadline, [&] { return requested_ || ready(); });
    return requested_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  bool requested_ = false;
};

class TimeSource {
 public:
  virtual ~TimeSource() = default;

  // Any thread.
  virtual TimePoint Now() const = 0;

  // Blocks the calling thread until Now() reaches `deadline` or `stop` is requested, whichever
  // comes first. Returns true when the deadline was reached, false when stopped.
  virtual bool SleepUntil(TimePoint deadline, StopSignal& stop) = 0;
};

// The real monotonic clock.
class SteadyTimeSource final : public TimeSource {
 public:
  TimePoint Now() const override;
  bool SleepUntil(TimePoint deadline, StopSignal& stop) override;
};

// Sleeps on the calling thread with 1 ms timer resolution, not interruptible. For the main
// thread's frame pause and for the link client's pauses between sends.
void SleepMilliseconds(Milliseconds duration);

}  // namespace vestrano
