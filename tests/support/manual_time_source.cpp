/*
 * Implements a hand-driven clock: SleepUntil lists each sleeper, Advance moves the time and wakes
 * those whose deadline came, and WaitForSleepers watches the list until the workers sleep again.
 * mutex_ guards the time and the list, and changed_ is notified whenever the list changes.
 */
#include "tests/support/manual_time_source.h"

#include <vector>

namespace vestrano::testing {

TimePoint ManualTimeSource::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool ManualTimeSource::SleepUntil(TimePoint deadline, StopSignal& stop) {
  std::multimap<StopSignal*, TimePoint>::iterator entry;
  {
    std::lock_guard lock(mutex_);
    // The iterator is kept to erase exactly this entry, since several threads may sleep on the
    // same stop signal.
    entry = sleepers_.emplace(&stop, deadline);
  }
  changed_.notify_all();
  // The stop signal's own lock orders Advance()'s Notify() after this test of the clock.
  const bool stopped = stop.WaitUntil(TimePoint::max(), [&] { return Now() >= deadline; });
  {
    std::lock_guard lock(mutex_);
    sleepers_.erase(entry);
  }
  changed_.notify_all();
  return !stopped;
}

void ManualTimeSource::Advance(Milliseconds step) {
  std::vector<StopSignal*> to_wake;
  {
    std::lock_guard lock(mutex_);
    now_ += step;
    for (auto& [signal, deadline] : sleepers_)
      if (deadline <= now_) to_wake.push_back(signal);
  }
  // Notified after mutex_ is released, because a sleeper's wait condition takes it through Now().
  for (StopSignal* signal : to_wake) signal->Notify();
}

std::size_t ManualTimeSource::PendingSleepersLocked() const {
  std::size_t pending = 0;
  for (const auto& [signal, deadline] : sleepers_)
    if (deadline > now_) ++pending;
  return pending;
}

bool ManualTimeSource::WaitForSleepers(std::size_t sleepers, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const bool settled = changed_.wait_for(lock, limit, [&] {
    // Every sleeper whose deadline came must have left, and the expected ones be back asleep.
    return PendingSleepersLocked() == sleepers && sleepers_.size() == sleepers;
  });
  return settled;
}

bool ManualTimeSource::AdvanceAndSettle(Milliseconds step, std::size_t sleepers) {
  Advance(step);
  return WaitForSleepers(sleepers);
}

bool ManualTimeSource::AdvanceBy(Milliseconds total, Milliseconds step, std::size_t sleepers) {
  // Goes in whole steps: a total of 250 with a step of 100 advances three times, to 300.
  for (Milliseconds done{0}; done < total; done += step)
    if (!AdvanceAndSettle(step, sleepers)) return false;
  return true;
}

}  // namespace vestrano::testing
