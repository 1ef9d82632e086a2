// One pass of the frame loop against recording collaborators: link supervision, the window
// event, the order of the steps, and the close request ending the loop after a full pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/clock_app.h"
#include "core/frame_wake.h"

namespace vestrano {
namespace {

class RecordingPorts final : public FrameLoopPorts {
 public:
  bool poller_alive = false;
  std::int32_t event = EventNone;
  std::int32_t window_left = 0, window_top = 0;
  std::vector<std::string> calls;

  bool PollerAlive() const override { return poller_alive; }
  void StartPoller() override { calls.push_back("start poller"); }
  void StopPoller() override { calls.push_back("stop poller"); }
  void StopChronoTickerIfAlive() override { calls.push_back("stop ticker"); }
  std::int32_t NextEvent() override {
    calls.push_back("event");
    return event;
  }
  void ReadWindowPosition(GaugeState& state) override {
    calls.push_back("read position");
    state.PosWindowX.Set(window_left);
    state.PosWindowY.Set(window_top);
  }
  void PushButtonStep() override { calls.push_back("buttons"); }
  void FlybackEndCheck() override { calls.push_back("flyback"); }
  void ComposeFrame() override { calls.push_back("frame"); }
  void Sleep(Milliseconds duration) override {
    calls.push_back("sleep " + std::to_string(duration.count()));
  }
};

using Calls = std::vector<std::string>;

TEST(FramePass, LinkSupervisionStartsThePollerOrStopsItAndTheTicker) {
  const struct {
    std::uint8_t link_flag;
    bool poller_alive;
    Calls supervision;
  } cases[] = {
      {1, false, {"start poller"}},
      {1, true, {}},
      {0, true, {"stop poller", "stop ticker"}},
      {0, false, {"stop ticker"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << int{c.link_flag} << " alive " << c.poller_alive);
    GaugeState state;
    state.LinkFlag.Set(c.link_flag);
    RecordingPorts ports;
    ports.poller_alive = c.poller_alive;
    EXPECT_TRUE(FramePass(state, ports));
    Calls expected = c.supervision;
    for (const char* step : {"event", "buttons", "flyback", "frame", "sleep 10"})
      expected.push_back(step);
    EXPECT_EQ(ports.calls, expected);
  }
}

TEST(FramePass, EventsAreStoredAndOnlyAMoveReadsThePosition) {
  const struct {
    std::int32_t event;
    bool reads_position;
    bool goes_on;
  } cases[] = {
      {EventNone, false, true},
      {EventMoved, true, true},
      {EventMovedBySystem, false, true},  // not the builder's: the saved place stays
      {0x400, false, true},               // a key, the mouse, painting
      {EventCloseRequest, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    GaugeState state;
    state.LinkFlag.Set(1);
    state.PosWindowX.Set(5);
    state.PosWindowY.Set(6);
    RecordingPorts ports;
    ports.poller_alive = true;
    ports.event = c.event;
    ports.window_left = -40;
    ports.window_top = 1200;
    EXPECT_EQ(FramePass(state, ports), c.goes_on);
    EXPECT_EQ(state.LastEvent.Get(), c.event);
    EXPECT_EQ(state.PosWindowX.Get(), c.reads_position ? -40 : 5);
    EXPECT_EQ(state.PosWindowY.Get(), c.reads_position ? 1200 : 6);
    // Every pass runs to its end, also the one that takes the close request.
    EXPECT_EQ(ports.calls.back(), "sleep 10");
    EXPECT_EQ(ports.calls.size(), c.reads_position ? 6u : 5u);
  }
}

TEST(FramePass, NoEventLeavesZeroInLastEvent) {
  GaugeState state;
  state.LastEvent.Set(EventMoved);  // from the pass before
  RecordingPorts ports;
  FramePass(state, ports);
  EXPECT_EQ(state.LastEvent.Get(), EventNone);
}

// Run from inside the window system's move loop, whose timer sets the pace: a pass that paused
// as well would outlast the timer's period and keep the loop from ever seeing the button let go.
TEST(HeldFramePass, RunsEveryStepOfAPassButThePause) {
  const struct {
    std::int32_t event;
    Calls steps;
  } cases[] = {
      {EventNone, {"start poller", "event", "buttons", "flyback", "frame"}},
      {EventMoved, {"start poller", "event", "read position", "buttons", "flyback", "frame"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    GaugeState state;
    state.LinkFlag.Set(1);
    RecordingPorts ports;
    ports.event = c.event;
    HeldFramePass(state, ports);
    EXPECT_EQ(ports.calls, c.steps);
    EXPECT_EQ(state.LastEvent.Get(), c.event);
  }
  // Link down: the poller and the ticker stop from the held pass too.
  GaugeState state;
  RecordingPorts ports;
  ports.poller_alive = true;
  HeldFramePass(state, ports);
  EXPECT_EQ(ports.calls,
            (Calls{"stop poller", "stop ticker", "event", "buttons", "flyback", "frame"}));
}

TEST(ResetClockState, SetsTheStateTheLoopStartsFrom) {
  GaugeState state;
  state.ChronoAngle.Set(42);
  state.ChronoState.Set(ChronoRunning);
  state.ChronoMinutes.Set(7);
  state.EtState.Set(EtStopped);
  state.EtMinutes.Set(9);
  state.EtSeconds.Set(30);
  state.ButtonLatch.Set(1);
  state.AckRequest.Set(1);
  state.LinkFlag.Set(1);
  state.BacklightSwitch.Set(1);
  state.PosWindowX.Set(77);
  ResetClockState(state);
  EXPECT_EQ(state.ChronoAngle.Get(), 0);
  EXPECT_EQ(state.ChronoState.Get(), ChronoIdle);
  EXPECT_EQ(state.ChronoMinutes.Get(), 0);
  EXPECT_EQ(state.EtState.Get(), EtIdle);
  EXPECT_EQ(state.EtMinutes.Get(), 0);
  EXPECT_EQ(state.EtSeconds.Get(), 0);
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.AckRequest.Get(), 0);
  EXPECT_EQ(state.ChronoLamp.Get(), LampDark);
  EXPECT_EQ(state.EtLamp.Get(), LampDark);
  // What the link and the settings brought in stays.
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  EXPECT_EQ(state.BacklightSwitch.Get(), 1);
  EXPECT_EQ(state.PosWindowX.Get(), 77);
}

// The frame loop's pause, woken by LinkPoller when it delivers a press. The sleeps are far
// longer than a test may take, so a wake that did not end one shows as a test that hangs and
// then fails, never as a pass.
constexpr Milliseconds kLongSleep{20000};

TEST(FrameWake, AWakeEndsTheSleepInProgress) {
  FrameWake wake;
  bool woken = false;
  const auto start = std::chrono::steady_clock::now();
  std::thread sleeper([&] { woken = wake.SleepFor(kLongSleep); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely asleep by now
  wake.Wake();
  sleeper.join();
  EXPECT_TRUE(woken);
  // Ended by the wake, not by its deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongSleep / 2);
}

// Given while the frame loop runs its pass, a wake ends the pause that follows: one sleep only.
TEST(FrameWake, AWakeBeforeTheSleepIsKeptForOneSleep) {
  FrameWake wake;
  wake.Wake();
  wake.Wake();
  EXPECT_TRUE(wake.SleepFor(kLongSleep));
  EXPECT_FALSE(wake.SleepFor(Milliseconds(1)));
}

TEST(FrameWake, WithoutAWakeTheSleepLastsItsDuration) {
  FrameWake wake;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wake.SleepFor(Milliseconds(5)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, Milliseconds(5));
}

}  // namespace
}  // namespace vestrano
