// Time kept: the clock's ChronoTicker and ElapsedTicker run on the real clock (SteadyTimeSource)
// for a long while, started as the buttons start them. Half a second after every wall-clock
// second since the start both are read back: each must have made exactly one step more than the
// whole seconds passed (the first step comes at once). At the end it prints the steps made
// against the wall seconds passed and the worst lateness of a step, beside its floor measured in
// the same run: the worst lateness of a bare thread sleeping until the same whole seconds.
// Usage: soak_bench [seconds]   (600 by default; scripts/bench soak)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/clock_app.h"
#include "core/gauge_state.h"
#include "core/time_source.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"
#include "timekeeping/tick_schedule.h"

namespace vestrano {
namespace {

using WallClock = std::chrono::system_clock;
using Microseconds = std::chrono::microseconds;

// The real clock, noting how late each sleep woke after its deadline.
class LatenessRecorder final : public TimeSource {
 public:
  TimePoint Now() const override { return steady_.Now(); }
  bool SleepUntil(TimePoint deadline, StopSignal& stop) override {
    const bool reached = steady_.SleepUntil(deadline, stop);
    if (reached) Note(Now() - deadline);
    return reached;
  }

  Microseconds Worst() const {
    std::lock_guard lock(mutex_);
    return worst_;
  }
  long Wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  void Note(Clock::duration late) {
    std::lock_guard lock(mutex_);
    worst_ = std::max(worst_, std::chrono::duration_cast<Microseconds>(late));
    ++wakes_;
  }

  SteadyTimeSource steady_;
  mutable std::mutex mutex_;
  Microseconds worst_{0};
  long wakes_ = 0;
};

long ChronoSteps(const GaugeState& state) {
  return state.ChronoMinutes.Get() * 60L + state.ChronoAngle.Get() / 6;
}

long ElapsedSteps(const GaugeState& state) {
  return state.EtMinutes.Get() * 60L + state.EtSeconds.Get();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Run(long seconds) {
  GaugeState state;
  LatenessRecorder time;
  Chronograph chronograph(state, time);
  ElapsedCounter elapsed(state, time);
  ResetClockState(state);

  // The floor: a bare thread sleeping until the same whole seconds, noting its own lateness.
  long floor_worst_us = 0;  // the floor thread's alone until it is joined
  const TimePoint start = Clock::now();
  const WallClock::time_point wall_start = WallClock::now();
  chronograph.ButtonAction();  // ButtonChr from ChronoIdle
  elapsed.RunStopAction();     // ButtonEt from EtIdle
  std::thread floor([&] {
    for (long k = 1; k <= seconds; ++k) {
      const TimePoint deadline = start + k * TickerPeriod;
      std::this_thread::sleep_until(deadline);
      const long late = std::chrono::duration_cast<Microseconds>(Clock::now() - deadline).count();
      floor_worst_us = std::max(floor_worst_us, late);
    }
  });

  long seconds_off = 0;
  for (long k = 0; k <= seconds; ++k) {
    std::this_thread::sleep_until(start + k * TickerPeriod + Milliseconds(500));
    const long chrono = ChronoSteps(state);
    const long et = ElapsedSteps(state);
    if (chrono != k + 1 || et != k + 1) {
      ++seconds_off;
      std::printf("at %ld s: chronograph %ld steps, counter %ld steps, expected %ld\n", k, chrono,
                  et, k + 1);
    }
  }
  const long chrono = ChronoSteps(state);
  const long et = ElapsedSteps(state);
  const double steady_passed = Seconds(Clock::now() - start);
  const double wall_passed = Seconds(WallClock::now() - wall_start);
  chronograph.ButtonAction();  // stop both before reading the last lateness
  elapsed.RunStopAction();
  floor.join();

  std::printf("wall time passed: %.3f s (steady clock %.3f s)\n", wall_passed, steady_passed);
  std::printf(
      "chronograph: %ld steps (%ld min %d deg), elapsed counter: %ld steps (%d min %d s);"
      " whole wall seconds + the first step: %ld\n",
      chrono, static_cast<long>(state.ChronoMinutes.Get()), state.ChronoAngle.Get(), et,
      state.EtMinutes.Get(), state.EtSeconds.Get(), static_cast<long>(wall_passed) + 1);
  std::printf("seconds read off the wall clock's second: %ld of %ld\n", seconds_off, seconds + 1);
  std::printf(
      "worst lateness of a step: %.3f ms over %ld steps; floor (bare sleep until the same"
      " seconds): %.3f ms\n",
      static_cast<double>(time.Worst().count()) / 1000, time.Wakes(),
      static_cast<double>(floor_worst_us) / 1000);
  return seconds_off == 0 && chrono == static_cast<long>(wall_passed) + 1 &&
                 et == static_cast<long>(wall_passed) + 1
             ? 0
             : 1;
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::atol(argv[1]) : 600;
  return vestrano::Run(seconds > 0 ? seconds : 600);
}
