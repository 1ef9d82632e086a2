// The stepping rhythm shared by the timekeeping workers.
#pragma once

#include "core/worker.h"

namespace vestrano {

inline constexpr Milliseconds TickerPeriod{1000};  // ChronoTicker and ElapsedTicker
inline constexpr Milliseconds FlybackPeriod{10};   // ChronoFlyback: one degree per step

// Worker thread only. Runs `step` at once, then at start + period, start + 2 x period, ... until
// a stop is requested. Each wake-up is measured from the start, not from the previous step, so
// the time a step takes or a late wake-up never adds up over a long run; a step whose time has
// already passed runs at once.
template <typename Step>
void RunOnSchedule(WorkerContext& context, Milliseconds period, Step step) {
  TimePoint next = context.Now();
  do {
    step();
    next += period;
  } while (context.SleepUntil(next));
}

}  // namespace vestrano
