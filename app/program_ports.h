// The frame loop's collaborators as the program wires them: the real link workers, chronograph,
// elapsed-time counter and push-button step, with the window and the drawing behind FrameScreen.
// The program passes its window and frame; tests and benchmarks pass a screen without a window,
// and so drive the very wiring that ships.
#pragma once

#include <cstdint>

#include "app/clock_app.h"
#include "app/gauge_state.h"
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
  // Main thread only. Everything given must outlive the ports.
  ProgramPorts(GaugeState& state, LinkWorkers& link, Chronograph& chronograph,
               ElapsedCounter& elapsed, FrameScreen& screen)
      : state_(state), link_(link), chronograph_(chronograph), elapsed_(elapsed), screen_(screen) {}

  bool PollerAlive() const override;
  void StartPoller() override;
  void StopPoller() override;
  void StopChronoTickerIfAlive() override;
  std::int32_t NextEvent() override { return screen_.NextEvent(); }
  void ReadWindowPosition(GaugeState& state) override;
  void PushButtonStep() override;
  void FlybackEndCheck() override;
  void ComposeFrame() override { screen_.ComposeFrame(); }
  void Sleep(Milliseconds duration) override { SleepMilliseconds(duration); }

 private:
  GaugeState& state_;
  LinkWorkers& link_;
  Chronograph& chronograph_;
  ElapsedCounter& elapsed_;
  FrameScreen& screen_;
};

}  // namespace vestrano
