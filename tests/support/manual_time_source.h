// ManualTimeSource: a time source that does not tick on its own.
//
// Tests advance it by hand; sleepers whose deadline has come wake up. AdvanceAndSettle() then
// waits (in real time, bounded) until the expected number of workers is asleep again, so a test
// sees exactly the steps that the advanced time allows, without sleeping for real.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "core/time_source.h"

namespace vestrano::testing {

class ManualTimeSource final : public TimeSource {
 public:
  TimePoint Now() const override;
  bool SleepUntil(TimePoint deadline, StopSignal& stop) override;

  // Moves the clock forward and wakes every sleeper whose deadline has come.
  void Advance(Milliseconds step);

  // Waits until exactly `sleepers` threads sleep with a deadline still ahead. Returns false if
  // that did not happen within `limit` of real time.
  bool WaitForSleepers(std::size_t sleepers,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Advance() then WaitForSleepers(): the usual step of a test.
  bool AdvanceAndSettle(Milliseconds step, std::size_t sleepers);

  // Advances in steps of `step` up to `total`, settling after each one.
  bool AdvanceBy(Milliseconds total, Milliseconds step, std::size_t sleepers);

 private:
  std::size_t PendingSleepersLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  TimePoint now_{};  // starts at the epoch of the steady clock: any fixed origin will do
  std::multimap<StopSignal*, TimePoint> sleepers_;
};

}  // namespace vestrano::testing
