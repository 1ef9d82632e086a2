// TimeSource: the clock that workers read and sleep on.
//
// The program uses SteadyTimeSource (a monotonic clock, with the timer resolution at 1 ms while
// it lives). Tests substitute a source that only moves when advanced, so one-second workers can
// be tested in milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/timer_resolution.h"

namespace vestrano {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Set once to ask a worker to stop; wakes any sleep waiting on it. Thread-safe.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Request();
  // Lock-free: the frame loop asks it of LinkPoller's signal on every pass.
  bool Requested() const { return requested_.load(std::memory_order_acquire) != 0; }

  // Wakes sleepers so they re-test their wake-up condition (used by simulated time sources).
  void Notify();

  // Waits until `ready()` holds or a stop is requested, or until `deadline` on the real steady
  // clock. Returns true when the stop was requested. For simulated time sources.
  template <typename Predicate>
  bool WaitUntil(TimePoint deadline, Predicate ready) {
    std::unique_lock lock(mutex_);
    condition_.wait_until(lock, deadline, [&] { return Requested() || ready(); });
    return Requested();
  }

  // Blocks until `deadline` on the real steady clock, never returning before it, or until a stop
  // is requested, which wakes it at once. Returns true when the stop was requested. One system
  // wait per sleep where the platform allows: LinkPoller sleeps up to a thousand times a second
  // while a press is pending.
  bool SleepUntilSteady(TimePoint deadline);

 private:
  struct PlatformWake;  // what the platform's wait sleeps on besides requested_

  // Wakes a SleepUntilSteady in progress; called after requested_ is set.
  void WakeSteadySleeper();

  std::atomic<std::uint32_t> requested_{0};  // 0 or 1; Linux sleeps on this very word
  mutable std::mutex mutex_;
  std::condition_variable condition_;
  std::unique_ptr<PlatformWake> wake_;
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

// The real monotonic clock. The timer resolution stays at 1 ms while it lives (the program's
// whole run) rather than being raised and lowered around each of LinkPoller's sleeps.
class SteadyTimeSource final : public TimeSource {
 public:
  TimePoint Now() const override;
  bool SleepUntil(TimePoint deadline, StopSignal& stop) override;

 private:
  ScopedTimerResolution resolution_;
};

// Sleeps on the calling thread with 1 ms timer resolution, not interruptible. For the link
// client's pauses between sends (the frame loop pauses on its FrameWake).
void SleepMilliseconds(Milliseconds duration);

}  // namespace vestrano
