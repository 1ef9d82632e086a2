// The real time source's sleep: it never wakes before its deadline (a worker's schedule counts on
// it), a stop wakes it at once, and a stop that came first keeps it from sleeping at all.
#include "core/time_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vestrano {
namespace {

using namespace std::chrono_literals;

TEST(SteadyTimeSource, SleepReturnsAtItsDeadlineAndNeverBefore) {
  const std::chrono::microseconds cases[] = {-5ms, 0ms, 1us, 999us, 1ms, 1500us, 20ms};
  SteadyTimeSource time;
  StopSignal stop;
  for (const auto duration : cases) {
    SCOPED_TRACE(::testing::Message() << duration.count() << " us");
    const TimePoint deadline = time.Now() + duration;
    EXPECT_TRUE(time.SleepUntil(deadline, stop));
    EXPECT_GE(time.Now(), deadline);
  }
}

TEST(SteadyTimeSource, StopRequestedBeforeTheSleepKeepsItFromSleeping) {
  SteadyTimeSource time;
  StopSignal stop;
  stop.Request();
  const TimePoint before = time.Now();
  EXPECT_FALSE(time.SleepUntil(before + 1h, stop));
  EXPECT_FALSE(time.SleepUntil(before + 1h, stop));  // and stays requested
  // Generous: the point is that an hour is not slept.
  EXPECT_LT(time.Now() - before, 5s);
}

TEST(SteadyTimeSource, StopFromAnotherThreadWakesEverySleeperOfItsSignal) {
  SteadyTimeSource time;
  StopSignal stop;
  std::atomic<int> woken{0};
  std::atomic<int> slept_through{0};
  auto sleeper = [&] {
    if (time.SleepUntil(time.Now() + 1h, stop)) ++slept_through;
    ++woken;
  };
  std::thread first(sleeper);
  std::thread second(sleeper);
  std::this_thread::sleep_for(20ms);  // most likely both asleep by now; either way they must wake
  const TimePoint before = time.Now();
  stop.Request();
  first.join();
  second.join();
  EXPECT_EQ(woken, 2);
  EXPECT_EQ(slept_through, 0);
  EXPECT_LT(time.Now() - before, 5s);
  EXPECT_TRUE(stop.Requested());
}

}  // namespace
}  // namespace vestrano
