// Worker operations on real threads: stop wakes a sleep at once, nothing changes after stop,
// and alive follows the worker through its life.
#include "core/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/support/manual_time_source.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;

TEST(Worker, EmptySlotIsNotAliveAndStopDoesNothing) {
  SteadyTimeSource time;
  Worker worker(time);
  EXPECT_FALSE(worker.Alive());
  worker.Stop();
  EXPECT_FALSE(worker.Alive());
}

TEST(Worker, StopDuringALongSleepReturnsAtOnce) {
  SteadyTimeSource time;
  Worker worker(time);
  std::atomic<bool> asleep{false};
  ASSERT_TRUE(worker.Start([&](WorkerContext& context) {
    asleep = true;
    context.SleepFor(std::chrono::hours(1));
  }));
  while (!asleep) std::this_thread::yield();
  EXPECT_TRUE(worker.Alive());

  const auto before = Clock::now();
  worker.Stop();
  // Generous: the point is that an hour-long sleep does not hold stop up.
  EXPECT_LT(Clock::now() - before, 5s);
  EXPECT_FALSE(worker.Alive());
}

TEST(Worker, NothingChangesAfterStopReturns) {
  SteadyTimeSource time;
  Worker worker(time);
  std::atomic<int> steps{0};
  ASSERT_TRUE(worker.Start([&](WorkerContext& context) {
    do ++steps;
    while (context.SleepFor(1ms));
  }));
  while (steps < 3) std::this_thread::yield();
  worker.Stop();
  const int after_stop = steps;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(steps, after_stop);
}

TEST(Worker, NotAliveAfterTheProcedureReturnsByItself) {
  SteadyTimeSource time;
  Worker worker(time);
  std::atomic<bool> done{false};
  ASSERT_TRUE(worker.Start([&](WorkerContext&) { done = true; }));
  while (!done) std::this_thread::yield();
  for (int i = 0; i < 1000 && worker.Alive(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(worker.Alive());
  worker.Stop();  // a finished worker can be stopped harmlessly
}

TEST(Worker, SlotCanBeStartedAgainAfterStop) {
  SteadyTimeSource time;
  Worker worker(time);
  std::atomic<int> runs{0};
  auto procedure = [&](WorkerContext& context) {
    ++runs;
    while (context.SleepFor(1ms)) {
    }
  };
  ASSERT_TRUE(worker.Start(procedure));
  worker.Stop();
  ASSERT_TRUE(worker.Start(procedure));
  EXPECT_TRUE(worker.Alive());
  worker.Stop();
  EXPECT_EQ(runs, 2);
}

// Starting a slot whose worker still runs breaks the callers' contract (test Alive first). Debug
// builds stop on it; release builds stop the running worker before the new one begins.
TEST(Worker, StartOnARunningSlotIsCaughtAndNeverRunsTwoWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SteadyTimeSource time;
  Worker worker(time);
  std::atomic<bool> first_running{false};
  std::atomic<bool> first_left{false};
  ASSERT_TRUE(worker.Start([&](WorkerContext& context) {
    first_running = true;
    context.SleepFor(std::chrono::hours(1));
    first_left = true;
  }));
  while (!first_running) std::this_thread::yield();
  ASSERT_TRUE(worker.Alive());

  std::atomic<bool> second_ran{false};
  std::atomic<bool> second_began_after_first_left{false};
  EXPECT_DEBUG_DEATH(
      {
        const bool started = worker.Start([&](WorkerContext& context) {
          second_began_after_first_left = first_left.load();
          second_ran = true;
          while (context.SleepFor(1ms)) {
          }
        });
        EXPECT_TRUE(started);
      },
      "test Alive\\(\\) first");
#ifdef NDEBUG
  while (!second_ran) std::this_thread::yield();
  EXPECT_TRUE(second_began_after_first_left);
  EXPECT_TRUE(worker.Alive());
#endif
  worker.Stop();
}

TEST(ManualTimeSource, SleeperWakesOnlyWhenItsDeadlineComes) {
  testing::ManualTimeSource time;
  Worker worker(time);
  std::atomic<int> steps{0};
  ASSERT_TRUE(worker.Start([&](WorkerContext& context) {
    TimePoint next = context.Now();
    do {
      ++steps;
      next += 1000ms;
    } while (context.SleepUntil(next));
  }));
  ASSERT_TRUE(time.WaitForSleepers(1));
  EXPECT_EQ(steps, 1);
  ASSERT_TRUE(time.AdvanceAndSettle(999ms, 1));
  EXPECT_EQ(steps, 1);
  ASSERT_TRUE(time.AdvanceAndSettle(1ms, 1));
  EXPECT_EQ(steps, 2);
  ASSERT_TRUE(time.AdvanceAndSettle(5000ms, 1));
  EXPECT_EQ(steps, 7);  // missed deadlines are caught up at once: the schedule never drifts
  worker.Stop();
}

}  // namespace
}  // namespace vestrano
