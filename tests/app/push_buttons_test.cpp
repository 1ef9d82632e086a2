// The push-button step: which codes are taken, the latch between takes, the acknowledgement
// request, and the command each code carries out.
#include "app/push_buttons.h"

#include <gtest/gtest.h>

#include "tests/support/manual_time_source.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

// Every field the step or its commands may touch, so a case can say "nothing else changed".
struct Fields {
  std::uint8_t code, latch, ack, mode, chrono_state, et_state;
  std::uint16_t et_minutes;
  bool operator==(const Fields&) const = default;
};

// The clock's state with the two timekeeping devices, as the frame loop holds them.
struct Panel {
  Panel() {
    state.ChronoState.Set(ChronoIdle);
    state.ChronoLamp.Set(LampDark);
    state.EtState.Set(EtStopped);  // a stopped counter with minutes, so a reset shows
    state.EtMinutes.Set(5);
    state.EtLamp.Set(LampLit);
  }

  Fields Read() const {
    return {state.ButtonCode.Get(),  state.ButtonLatch.Get(), state.AckRequest.Get(),
            state.DisplayMode.Get(), state.ChronoState.Get(), state.EtState.Get(),
            state.EtMinutes.Get()};
  }
  void Step(std::uint8_t dial_press = ButtonNone) {
    PushButtonStep(state, chronograph, elapsed, dial_press);
  }

  testing::ManualTimeSource time;
  GaugeState state;
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};
};

class PushButtonTest : public ::testing::Test, protected Panel {};

TEST_F(PushButtonTest, EachCodeWithTheLatchOpen) {
  const Fields before = Read();
  const struct {
    std::uint8_t code;
    Fields expected;
  } cases[] = {
      // Code 0: nothing at all, and no acknowledgement.
      {0, before},
      // A code taken leaves ButtonCode empty, so nothing can take it a second time.
      {ButtonChr, {0, 1, 1, ModeTime, ChronoRunning, EtStopped, 5}},
      {ButtonDate, {0, 1, 1, ModeDate, ChronoIdle, EtStopped, 5}},
      {ButtonEt, {0, 1, 1, ModeTime, ChronoIdle, EtRunning, 5}},
      {ButtonEtReset, {0, 1, 1, ModeTime, ChronoIdle, EtIdle, 0}},
      // No command: latched and acknowledged only.
      {5, {0, 1, 1, ModeTime, ChronoIdle, EtStopped, 5}},
      {7, {0, 1, 1, ModeTime, ChronoIdle, EtStopped, 5}},
      {255, {0, 1, 1, ModeTime, ChronoIdle, EtStopped, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.code});
    Panel panel;
    panel.state.ButtonCode.Set(c.code);
    panel.Step();
    EXPECT_EQ(panel.Read(), c.expected);
  }
}

TEST_F(PushButtonTest, CodeWithoutCommandLeavesTheLampsAndCountersAlone) {
  state.ButtonCode.Set(7);
  Step();
  EXPECT_EQ(state.ChronoLamp.Get(), LampDark);
  EXPECT_EQ(state.EtLamp.Get(), LampLit);
  EXPECT_EQ(state.ChronoAngle.Get(), 0);
  EXPECT_FALSE(chronograph.TickerAlive());
  EXPECT_FALSE(elapsed.TickerAlive());
}

TEST_F(PushButtonTest, ClosedLatchTakesNothing) {
  state.ButtonCode.Set(ButtonDate);
  state.ButtonLatch.Set(1);
  const Fields before = Read();
  for (int pass = 0; pass < 3; ++pass) Step();
  EXPECT_EQ(Read(), before);  // not acted on, not acknowledged
}

TEST_F(PushButtonTest, SameCodeIsTakenOncePerLatchPeriod) {
  state.ButtonCode.Set(ButtonDate);
  Step();
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(state.ButtonCode.Get(), 0);
  state.AckRequest.Set(0);           // LinkPoller queued the acknowledgement
  state.ButtonCode.Set(ButtonDate);  // and offered the next press
  Step();
  Step();
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(state.AckRequest.Get(), 0);
  EXPECT_EQ(state.ButtonCode.Get(), ButtonDate);

  state.ButtonLatch.Set(0);  // LinkConnector's pass
  Step();
  EXPECT_EQ(state.DisplayMode.Get(), ModeTime);
  EXPECT_EQ(state.ButtonLatch.Get(), 1);
  EXPECT_EQ(state.AckRequest.Get(), 1);
}

// A code taken is carried out once, however often the latch opens before LinkPoller has
// acknowledged it: the take empties ButtonCode.
TEST_F(PushButtonTest, ATakenCodeIsNotTakenAgainWhenTheLatchReopens) {
  state.ButtonCode.Set(ButtonDate);
  Step();
  for (int opening = 0; opening < 3; ++opening) {
    state.ButtonLatch.Set(0);
    Step();
  }
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
}

TEST_F(PushButtonTest, ChronographButtonStartsTheTickerWhoseFirstStepIsAtOnce) {
  state.ButtonCode.Set(ButtonChr);
  Step();
  ASSERT_TRUE(time.WaitForSleepers(1));
  EXPECT_TRUE(chronograph.TickerAlive());
  EXPECT_EQ(state.ChronoAngle.Get(), 6);
  EXPECT_EQ(state.ChronoLamp.Get(), LampLit);
}

TEST_F(PushButtonTest, EtButtonsRunAndResetTheCounter) {
  state.ButtonCode.Set(ButtonEt);
  Step();
  ASSERT_TRUE(time.WaitForSleepers(1));
  EXPECT_TRUE(elapsed.TickerAlive());

  state.ButtonLatch.Set(0);
  state.ButtonCode.Set(ButtonEtReset);
  Step();
  EXPECT_FALSE(elapsed.TickerAlive());
  EXPECT_EQ(state.EtState.Get(), EtIdle);
  EXPECT_EQ(state.EtLamp.Get(), LampDark);
  EXPECT_EQ(state.EtMinutes.Get(), 0);
}

// A press on the dial (a click or a key) runs the same command as the simulator's code, but the
// latch is not for it and nothing is acknowledged: its code is in no simulator byte.
TEST_F(PushButtonTest, DialPressesRunTheSameCommandsWithoutLatchOrAcknowledgement) {
  const struct {
    std::uint8_t press;
    std::uint8_t latch;
    Fields expected;
  } cases[] = {
      {ButtonNone, 0, {0, 0, 0, ModeTime, ChronoIdle, EtStopped, 5}},
      {ButtonChr, 0, {0, 0, 0, ModeTime, ChronoRunning, EtStopped, 5}},
      {ButtonDate, 1, {0, 1, 0, ModeDate, ChronoIdle, EtStopped, 5}},  // latch closed
      {ButtonEt, 1, {0, 1, 0, ModeTime, ChronoIdle, EtRunning, 5}},
      {ButtonEtReset, 0, {0, 0, 0, ModeTime, ChronoIdle, EtIdle, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.press});
    Panel panel;
    panel.state.ButtonLatch.Set(c.latch);
    panel.Step(c.press);
    EXPECT_EQ(panel.Read(), c.expected);
  }
}

TEST_F(PushButtonTest, TwoDialPressesWithinASecondAreTwoPresses) {
  Step(ButtonDate);
  Step(ButtonDate);
  EXPECT_EQ(state.DisplayMode.Get(), ModeTime);
  Step(ButtonDate);
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.AckRequest.Get(), 0);
}

// The simulator's code and a dial press in the same pass: both are carried out, and only the
// code is latched and acknowledged. The link's state does not matter to either.
TEST_F(PushButtonTest, SimulatorCodeAndDialPressInOnePassAreBothCarriedOut) {
  for (const std::uint8_t link : {0, 1}) {
    SCOPED_TRACE(int{link});
    Panel panel;
    panel.state.LinkFlag.Set(link);
    panel.state.ButtonCode.Set(ButtonDate);
    panel.Step(ButtonEtReset);
    EXPECT_EQ(panel.Read(), (Fields{0, 1, 1, ModeDate, ChronoIdle, EtIdle, 0}));
  }
}

}  // namespace
}  // namespace vestrano
