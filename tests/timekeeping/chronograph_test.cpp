// The chronograph on a hand-driven clock: start, the one-second steps and their minute
// roll-over, stop, the fly-back reset, the link-down freeze and a press during the fly-back.
#include "timekeeping/chronograph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/manual_time_source.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;

class ChronographTest : public ::testing::Test {
 protected:
  ChronographTest() {
    // The clock state as start-up leaves it.
    state.ChronoState.Set(ChronoIdle);
    state.ChronoLamp.Set(LampDark);
  }

  // Presses ButtonChr and waits until the worker it started (if any) is asleep.
  void Press(std::size_t sleepers_after) {
    chrono.ButtonAction();
    ASSERT_TRUE(time.WaitForSleepers(sleepers_after));
  }
  void Advance(Milliseconds step, std::size_t sleepers = 1) {
    ASSERT_TRUE(time.AdvanceAndSettle(step, sleepers));
  }
  // Starts from rest and lets the chronograph run for `seconds`.
  void RunFor(int seconds) {
    Press(1);
    for (int k = 0; k < seconds; ++k) Advance(1s);
  }

  struct Snapshot {
    std::uint16_t angle;
    std::uint16_t minutes;
    std::uint8_t state;
    std::int8_t lamp;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Now() const {
    return {state.ChronoAngle.Get(), state.ChronoMinutes.Get(), state.ChronoState.Get(),
            state.ChronoLamp.Get()};
  }

  testing::ManualTimeSource time;
  GaugeState state;
  Chronograph chrono{state, time};
};

TEST_F(ChronographTest, FirstStepIsAtOnceThenOneStepASecondWithTheMinuteAfterTheTop) {
  Press(1);
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  EXPECT_TRUE(chrono.TickerAlive());
  for (int k = 0; k <= 125; ++k) {
    // After k seconds: the hand at 6 x (k mod 60 + 1), the top (360) reached at 59 s and the
    // minute counted one step later; the lamp lit in even seconds.
    const int expected_angle = 6 * (k % 60 + 1);
    EXPECT_EQ(state.ChronoAngle.Get(), expected_angle) << "after " << k << " s";
    EXPECT_EQ(state.ChronoMinutes.Get(), k / 60) << "after " << k << " s";
    EXPECT_EQ(state.ChronoLamp.Get(), k % 2 == 0 ? LampLit : LampDark) << "after " << k << " s";
    Advance(1s);
  }
}

TEST_F(ChronographTest, BoundaryAt59And60Seconds) {
  RunFor(59);
  EXPECT_EQ(state.ChronoAngle.Get(), 360);
  EXPECT_EQ(state.ChronoMinutes.Get(), 0);
  Advance(999ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 360);
  Advance(1ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 6);
  EXPECT_EQ(state.ChronoMinutes.Get(), 1);
}

TEST_F(ChronographTest, StepsKeepToTheScheduleFromTheStart) {
  Press(1);
  Advance(1500ms);  // the step due at 1 s
  EXPECT_EQ(state.ChronoAngle.Get(), 12);
  Advance(500ms);  // the step due at 2 s, not 1 s after the late wake-up
  EXPECT_EQ(state.ChronoAngle.Get(), 18);
  Advance(5000ms);  // steps whose time has passed are made at once
  EXPECT_EQ(state.ChronoAngle.Get(), 48);
}

TEST_F(ChronographTest, MinutesWrapAfter65535) {
  RunFor(59);
  state.ChronoMinutes.Set(65535);  // the ticker is asleep until the next second
  Advance(1s);
  EXPECT_EQ(state.ChronoMinutes.Get(), 0);
  EXPECT_EQ(state.ChronoAngle.Get(), 6);
}

TEST_F(ChronographTest, StopFreezesHandAndMinutesAndLightsTheLamp) {
  // Stopped in a lit second and in a dark one: the lamp ends up lit either way.
  for (int seconds : {0, 1, 61}) {
    SCOPED_TRACE(seconds);
    GaugeState fresh_state;
    testing::ManualTimeSource fresh_time;
    fresh_state.ChronoLamp.Set(LampDark);
    Chronograph fresh(fresh_state, fresh_time);
    fresh.ButtonAction();
    ASSERT_TRUE(fresh_time.WaitForSleepers(1));
    ASSERT_TRUE(fresh_time.AdvanceBy(Milliseconds(seconds * 1000), 1s, 1));
    const std::uint16_t angle = fresh_state.ChronoAngle.Get();
    const std::uint16_t minutes = fresh_state.ChronoMinutes.Get();

    fresh.ButtonAction();
    EXPECT_EQ(fresh_state.ChronoState.Get(), ChronoStopped);
    EXPECT_FALSE(fresh.TickerAlive());
    EXPECT_EQ(fresh_state.ChronoLamp.Get(), LampLit);
    ASSERT_TRUE(fresh_time.AdvanceAndSettle(10s, 0));
    EXPECT_EQ(fresh_state.ChronoAngle.Get(), angle);
    EXPECT_EQ(fresh_state.ChronoMinutes.Get(), minutes);
    EXPECT_EQ(fresh_state.ChronoLamp.Get(), LampLit);
  }
}

TEST_F(ChronographTest, ResetFromTheTopFliesBackIn3600Milliseconds) {
  RunFor(59);
  Press(0);  // stop at 360
  state.ChronoMinutes.Set(17);
  Press(1);  // reset: the fly-back sleeps its first 10 ms
  EXPECT_EQ(state.ChronoState.Get(), ChronoIdle);
  EXPECT_EQ(state.ChronoMinutes.Get(), 0);
  EXPECT_EQ(state.ChronoLamp.Get(), LampDark);
  EXPECT_EQ(state.ChronoAngle.Get(), 360);
  EXPECT_TRUE(chrono.FlybackAlive());

  Advance(10ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 359);
  Advance(3580ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 1);
  chrono.FlybackEndCheck();  // not at 0 yet: the fly-back goes on
  EXPECT_TRUE(chrono.FlybackAlive());
  Advance(10ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 0);
  EXPECT_TRUE(chrono.FlybackAlive());  // it would return by itself 10 ms later

  chrono.FlybackEndCheck();
  EXPECT_FALSE(chrono.FlybackAlive());
  EXPECT_EQ(state.ChronoState.Get(), ChronoIdle);
  Advance(1s, 0);
  EXPECT_EQ(Now(), (Snapshot{0, 0, ChronoIdle, LampDark}));
}

TEST_F(ChronographTest, FlybackReturnsByItselfTenMillisecondsAfterReachingZero) {
  RunFor(2);  // 18 degrees
  Press(0);
  Press(1);
  Advance(180ms);
  EXPECT_EQ(state.ChronoAngle.Get(), 0);
  state.ChronoLamp.Set(LampLit);  // whatever the lamp shows, the fly-back's end puts it out
  Advance(10ms, 0);
  // Leaving its sleep is not yet returning: give the worker (generous) real time to finish.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (chrono.FlybackAlive() && std::chrono::steady_clock::now() < limit)
    std::this_thread::yield();
  EXPECT_FALSE(chrono.FlybackAlive());
  EXPECT_EQ(Now(), (Snapshot{0, 0, ChronoIdle, LampDark}));
  chrono.FlybackEndCheck();  // nothing left to end
  EXPECT_EQ(state.ChronoState.Get(), ChronoIdle);
}

TEST_F(ChronographTest, EndCheckLeavesTheStateAloneWithoutAFlyback) {
  state.ChronoState.Set(ChronoRunning);  // a ticker that could not start: hand still at 0
  chrono.FlybackEndCheck();
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
}

TEST_F(ChronographTest, PressDuringTheFlybackEndsItAndStartsTimingFromRest) {
  RunFor(59);
  Press(0);
  Press(1);
  Advance(1000ms);
  ASSERT_EQ(state.ChronoAngle.Get(), 260);

  Press(1);  // only the new ticker sleeps
  EXPECT_FALSE(chrono.FlybackAlive());
  EXPECT_TRUE(chrono.TickerAlive());
  EXPECT_EQ(Now(), (Snapshot{6, 0, ChronoRunning, LampLit}));
  chrono.FlybackEndCheck();
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  Advance(1s);
  EXPECT_EQ(Now(), (Snapshot{12, 0, ChronoRunning, LampDark}));
  Press(0);  // and the next press stops it as usual
  EXPECT_EQ(Now(), (Snapshot{12, 0, ChronoStopped, LampLit}));
}

TEST_F(ChronographTest, LinkDropFreezesTheRunningChronographUntilTheNextPress) {
  RunFor(3);  // lamp dark after an odd number of seconds
  const Snapshot frozen = Now();
  chrono.StopTickerIfAlive();
  EXPECT_FALSE(chrono.TickerAlive());
  Advance(30s, 0);
  EXPECT_EQ(Now(), frozen);
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);

  Press(0);  // no ticker is started again: it stops with the lamp lit
  EXPECT_EQ(Now(), (Snapshot{frozen.angle, frozen.minutes, ChronoStopped, LampLit}));
  Press(1);  // and the next press resets it
  EXPECT_TRUE(chrono.FlybackAlive());
  EXPECT_EQ(state.ChronoState.Get(), ChronoIdle);
}

TEST_F(ChronographTest, LinkDropWhileIdleOrStoppedChangesNothing) {
  chrono.StopTickerIfAlive();
  EXPECT_EQ(Now(), (Snapshot{0, 0, ChronoIdle, LampDark}));
  RunFor(1);
  Press(0);
  const Snapshot stopped = Now();
  chrono.StopTickerIfAlive();
  EXPECT_EQ(Now(), stopped);
}

TEST_F(ChronographTest, ATickerIsNeverStartedTwice) {
  RunFor(1);
  state.ChronoState.Set(ChronoIdle);  // idle again while the ticker still runs
  Press(1);                           // one sleeper, not two
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  EXPECT_EQ(state.ChronoAngle.Get(), 12);
  Advance(1s);
  EXPECT_EQ(state.ChronoAngle.Get(), 18);  // one step a second, not two
}

}  // namespace
}  // namespace vestrano
