// The frame loop's collaborators as the program wires them: the real link workers, chronograph,
// elapsed-time counter and push-button step, with the window and the drawing behind FrameScreen.
// The program passes its window and frame; tests and benchmarks pass a screen without a window,
// and so drive the very wiring that ships.
#pragma once

#include <cstdint>

#include "app/clock_app.h"
#include "core/frame_wake.h"
#include "core/gauge_state.h"
#include "app/push_buttons.h"
#include "app/window.h"

namespace vestrano {

class Chronograph;
class ElapsedCounter;
class LinkWorkers;

// The part of a frame-loop pass that needs a screen. Main thread only.
class FrameScreen {
 public:
  virtual ~FrameScreen() = default;
  virtual std::int32_t NextEvent() = 0;  // one window event, never waiting
  virtual WindowPosition OuterPosition() const = 0;
  virtual void ComposeFrame() = 0;
  // The next button pressed on the dial by a click or a key, or ButtonNone; a screen without a
  // window has none.
  virtual std::uint8_t TakeDialPress() { return ButtonNone; }
};

class ProgramPorts final : public FrameLoopPorts {
 public:
  // Main thread only. Everything given must outlive the ports. The frame loop's pause ends early
  // when `frame_wake` is woken (by LinkPoller, on a newly delivered code).
  ProgramPorts(GaugeState& state, LinkWorkers& link, Chronograph& chronograph,
               ElapsedCounter& elapsed, FrameScreen& screen, FrameWake& frame_wake)
      : state_(state),
        link_(link),
        chronograph_(chronograph),
        elapsed_(elapsed),
        screen_(screen),
        frame_wake_(frame_wake) {}

  bool PollerAlive() const override;
  void StartPoller() override;
  void StopPoller() override;
  void StopChronoTickerIfAlive() override;
  std::int32_t NextEvent() override { return screen_.NextEvent(); }
  void ReadWindowPosition(GaugeState& state) override;
  void PushButtonStep() override;
  void FlybackEndCheck() override;
  void ComposeFrame() override { screen_.ComposeFrame(); }
  void Sleep(Milliseconds duration) override { frame_wake_.SleepFor(duration); }

 private:
  GaugeState& state_;
  LinkWorkers& link_;
  Chronograph& chronograph_;
  ElapsedCounter& elapsed_;
  FrameScreen& screen_;
  FrameWake& frame_wake_;
};

}  // namespace vestrano
