// The elapsed-time counter on a hand-driven clock: run, the minute count, stop and resume, the
// reset that keeps the seconds, and the 16-bit wrap.
#include "timekeeping/elapsed_counter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/manual_time_source.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;

// Drives the counter by button actions and simulated time and checks what its ticker writes into
// the shared GaugeState. The ticker works beside the test, so the helpers wait for an expected
// number of sleepers before anything is read: one while it runs, none once it has ended. Passing
// the wrong number breaks that handshake. Some tests write the state directly to reach a boundary
// without simulating hours.
class ElapsedCounterTest : public ::testing::Test {
 protected:
  ElapsedCounterTest() {
    state.EtState.Set(EtIdle);
    state.EtLamp.Set(LampDark);
  }

  // Presses ButtonEt and waits until the ticker (if it runs) is asleep.
  void PressEt(std::size_t sleepers_after) {
    counter.RunStopAction();
    ASSERT_TRUE(time.WaitForSleepers(sleepers_after));
  }
  void Advance(Milliseconds step, std::size_t sleepers = 1) {
    ASSERT_TRUE(time.AdvanceAndSettle(step, sleepers));
  }
  void AdvanceSeconds(int seconds, std::size_t sleepers = 1) {
    ASSERT_TRUE(time.AdvanceBy(Milliseconds(seconds * 1000), 1s, sleepers));
  }

  // The defaulted comparison lets one EXPECT_EQ check all four values together.
  struct Snapshot {
    std::int8_t seconds;
    std::uint16_t minutes;
    std::uint8_t state;
    std::int8_t lamp;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Now() const {
    return {state.EtSeconds.Get(), state.EtMinutes.Get(), state.EtState.Get(), state.EtLamp.Get()};
  }

  // The counter works on the two objects declared before it, so this order keeps both alive until
  // it is destroyed.
  testing::ManualTimeSource time;
  GaugeState state;
  ElapsedCounter counter{state, time};
};

TEST_F(ElapsedCounterTest, FirstRunCountsASecondAtOnceAndAMinuteAfter60Seconds) {
  PressEt(1);
  EXPECT_EQ(Now(), (Snapshot{1, 0, EtRunning, LampLit}));
  // The first count falls at 0 s, so after k seconds k + 1 counts are made. Seconds run from 1 to
  // 60, not 0 to 59: k = 60 gives minute 1, second 1.
  for (int k = 1; k <= 130; ++k) {
    Advance(1s);
    EXPECT_EQ(state.EtMinutes.Get(), k / 60) << "after " << k << " s";
    EXPECT_EQ(state.EtSeconds.Get(), k % 60 + 1) << "after " << k << " s";
    EXPECT_EQ(state.EtLamp.Get(), k % 2 == 0 ? LampLit : LampDark) << "after " << k << " s";
  }
}

TEST_F(ElapsedCounterTest, MinuteCompletesExactlyOnTheSixtiethSecond) {
  PressEt(1);
  AdvanceSeconds(59);
  EXPECT_EQ(Now(), (Snapshot{60, 0, EtRunning, LampDark}));
  Advance(999ms);
  EXPECT_EQ(state.EtMinutes.Get(), 0);
  Advance(1ms);
  EXPECT_EQ(Now(), (Snapshot{1, 1, EtRunning, LampLit}));
}

TEST_F(ElapsedCounterTest, StepsKeepToTheScheduleFromTheStart) {
  PressEt(1);
  // The step due at 1 s is made late, at 1700 ms. Timed from that wake-up, the next would fall at
  // 2700 ms and the 300 ms advance would still show 2.
  Advance(1700ms);
  EXPECT_EQ(state.EtSeconds.Get(), 2);
  Advance(300ms);  // due at 2 s from the start
  EXPECT_EQ(state.EtSeconds.Get(), 3);
}

TEST_F(ElapsedCounterTest, StopHoldsTheCountWithTheLampLitAndRunContinuesIt) {
  PressEt(1);
  AdvanceSeconds(64);  // 1 minute, 5 seconds counted, lamp lit
  PressEt(0);
  EXPECT_FALSE(counter.TickerAlive());
  const Snapshot stopped = {5, 1, EtStopped, LampLit};
  EXPECT_EQ(Now(), stopped);
  Advance(1h, 0);
  EXPECT_EQ(Now(), stopped);

  // The lamp flips from the lit state the stop left, so even seconds of this run are dark, unlike
  // a run from idle.
  PressEt(1);  // the lamp goes dark at once and one second is counted at once
  EXPECT_EQ(Now(), (Snapshot{6, 1, EtRunning, LampDark}));
  Advance(1s);
  EXPECT_EQ(Now(), (Snapshot{7, 1, EtRunning, LampLit}));
}

TEST_F(ElapsedCounterTest, StopInADarkSecondStillLightsTheLamp) {
  PressEt(1);
  AdvanceSeconds(1);
  ASSERT_EQ(state.EtLamp.Get(), LampDark);
  PressEt(0);
  EXPECT_EQ(state.EtLamp.Get(), LampLit);
  Advance(5s, 0);
  EXPECT_EQ(state.EtLamp.Get(), LampLit);
}

TEST_F(ElapsedCounterTest, ResetKeepsTheSecondsSoTheNextFirstMinuteIsShort) {
  PressEt(1);
  // 97 counts, the immediate one included: 60 fill the minute and 37 remain.
  AdvanceSeconds(96);  // 1 minute and 37 seconds
  ASSERT_EQ(state.EtSeconds.Get(), 37);
  counter.ResetAction();
  ASSERT_TRUE(time.WaitForSleepers(0));
  EXPECT_FALSE(counter.TickerAlive());
  EXPECT_EQ(Now(), (Snapshot{37, 0, EtIdle, LampDark}));
  Advance(10s, 0);
  EXPECT_EQ(Now(), (Snapshot{37, 0, EtIdle, LampDark}));

  PressEt(1);
  // 37 kept, one at once and 22 more make 60, which does not carry until the next step.
  AdvanceSeconds(22);
  EXPECT_EQ(state.EtMinutes.Get(), 0);
  Advance(1s);  // 23 s after the new run began
  EXPECT_EQ(state.EtMinutes.Get(), 1);
  EXPECT_EQ(state.EtSeconds.Get(), 1);
}

TEST_F(ElapsedCounterTest, ResetFromAStopAndWhileIdle) {
  PressEt(1);
  AdvanceSeconds(70);
  PressEt(0);
  counter.ResetAction();
  EXPECT_EQ(Now(), (Snapshot{11, 0, EtIdle, LampDark}));
  counter.ResetAction();  // idle: nothing changes
  EXPECT_EQ(Now(), (Snapshot{11, 0, EtIdle, LampDark}));
}

TEST_F(ElapsedCounterTest, SixtySecondsCompleteTheMinuteAtOnce) {
  // A full 60 carries on the next count, here the immediate one.
  state.EtSeconds.Set(60);
  PressEt(1);
  EXPECT_EQ(Now(), (Snapshot{1, 1, EtRunning, LampLit}));
}

TEST_F(ElapsedCounterTest, MinutesWrapAfter65535) {
  state.EtMinutes.Set(65534);
  state.EtSeconds.Set(59);
  PressEt(1);  // 60
  Advance(1s);
  EXPECT_EQ(state.EtMinutes.Get(), 65535);
  AdvanceSeconds(60);
  EXPECT_EQ(state.EtMinutes.Get(), 0);
  EXPECT_EQ(state.EtSeconds.Get(), 1);
}

TEST_F(ElapsedCounterTest, ATickerIsNeverStartedTwice) {
  PressEt(1);
  // A second ticker would count at once and show 2 below; the unchanged 1 proves none was started.
  state.EtState.Set(EtStopped);  // stopped again while the ticker still runs
  PressEt(1);                    // one sleeper, not two
  EXPECT_EQ(state.EtState.Get(), EtRunning);
  EXPECT_EQ(state.EtSeconds.Get(), 1);
  Advance(1s);
  EXPECT_EQ(state.EtSeconds.Get(), 2);
}

}  // namespace
}  // namespace vestrano
