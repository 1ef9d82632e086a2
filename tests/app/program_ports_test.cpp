// The program's own frame-loop wiring with a screen that reports what the test says: a moved
// window's outer position is recorded, every pass draws once, and a close request ends the loop.
#include "app/program_ports.h"

#include <gtest/gtest.h>

#include <vector>

#include "link/link_workers.h"
#include "tests/link/fake_transport.h"
#include "tests/support/manual_time_source.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

class ScriptedScreen final : public FrameScreen {
 public:
  std::int32_t NextEvent() override {
    if (events.empty()) return EventNone;
    const std::int32_t event = events.front();
    events.erase(events.begin());
    return event;
  }
  WindowPosition OuterPosition() const override { return position; }
  void ComposeFrame() override { ++frames; }
  std::uint8_t TakeDialPress() override {
    if (presses.empty()) return ButtonNone;
    const std::uint8_t press = presses.front();
    presses.erase(presses.begin());
    return press;
  }

  std::vector<std::int32_t> events;
  std::vector<std::uint8_t> presses;
  WindowPosition position;
  int frames = 0;
};

// The program's ports over a fake link, hand-driven time and the scripted screen.
class ProgramPortsTest : public ::testing::Test {
 protected:
  GaugeState state;
  testing::ManualTimeSource time;
  testing::FakeTransport transport;
  FrameWake frame_wake;
  LinkWorkers link{state, time, frame_wake, transport};
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};
  ScriptedScreen screen;
  ProgramPorts ports{state, link, chronograph, elapsed, screen, frame_wake};
};

TEST_F(ProgramPortsTest, MoveRecordsTheOuterPositionAndCloseEndsTheLoop) {
  state.PosWindowX.Set(10);
  state.PosWindowY.Set(20);

  screen.position = {-1200, 2048};
  screen.events = {EventNone, 7, EventMoved, EventCloseRequest};
  EXPECT_TRUE(FramePass(state, ports));
  EXPECT_TRUE(FramePass(state, ports));  // some other event: the position is not read
  EXPECT_EQ(state.PosWindowX.Get(), 10);
  EXPECT_EQ(state.PosWindowY.Get(), 20);
  EXPECT_TRUE(FramePass(state, ports));
  EXPECT_EQ(state.PosWindowX.Get(), -1200);
  EXPECT_EQ(state.PosWindowY.Get(), 2048);
  EXPECT_FALSE(FramePass(state, ports));
  EXPECT_EQ(screen.frames, 4);
}

// A button pressed on the dial is carried out in the pass that takes it, one a pass, with the link
// down, and nothing is asked of the link for it.
TEST_F(ProgramPortsTest, DialPressesAreCarriedOutAtTheNextPassWithoutTheLink) {
  screen.presses = {ButtonDate, ButtonDate, ButtonDate};
  const std::uint8_t modes[] = {ModeDate, ModeTime, ModeDate, ModeDate};
  for (const std::uint8_t mode : modes) {
    EXPECT_TRUE(FramePass(state, ports));
    EXPECT_EQ(state.DisplayMode.Get(), mode);
  }
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.AckRequest.Get(), 0);
}

// The frame loop pauses on the wake LinkPoller gives: a wake ends the pause (a pause that did not
// end on it would hang the test for ten seconds) and is taken by it.
TEST_F(ProgramPortsTest, ThePauseEndsOnTheFrameWake) {
  frame_wake.Wake();
  ports.Sleep(Milliseconds(10000));
  EXPECT_FALSE(frame_wake.SleepFor(Milliseconds(0)));
}

}  // namespace
}  // namespace vestrano
