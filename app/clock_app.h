// The program's main thread: start-up in its fixed order, the frame loop and shutdown.
#pragma once

#include <cstdint>

#include "core/gauge_state.h"
#include "core/time_source.h"

namespace vestrano {

inline constexpr Milliseconds FramePause{10};

// What one pass of the frame loop calls, in the program and in tests.
class FrameLoopPorts {
 public:
  virtual ~FrameLoopPorts() = default;
  virtual bool PollerAlive() const = 0;  // LinkPoller
  virtual void StartPoller() = 0;
  virtual void StopPoller() = 0;
  virtual void StopChronoTickerIfAlive() = 0;
  virtual std::int32_t NextEvent() = 0;                    // one window event, never waiting
  virtual void ReadWindowPosition(GaugeState& state) = 0;  // outer frame -> PosWindowX/Y
  virtual void PushButtonStep() = 0;
  virtual void FlybackEndCheck() = 0;
  virtual void ComposeFrame() = 0;  // presented only when the picture on screen must change
  virtual void Sleep(Milliseconds duration) = 0;
};

// Main thread only. One pass: link supervision, one window event, the push-button step, the
// fly-back end check, a frame (display/compose_frame.h: drawn and presented only when it differs
// from the picture on screen, when the window must show it again, or once a second), the pause
// (which LinkPoller's wake ends early when it delivers a press). False when the pass took a close
// request.
bool FramePass(GaugeState& state, FrameLoopPorts& ports);

// Main thread only. The pass run from a timer inside the window system's move loop (the window
// held or dragged, app/window.h): everything FramePass does but the pause, for the timer paces it
// and its next one is due a whole period after this pass ends. Under Wine a pass that outlasted
// the period left a timer always due, and the loop, which drains every message before it looks
// at the mouse button, never saw the release. The window hands it no close request.
void HeldFramePass(GaugeState& state, FrameLoopPorts& ports);

// Main thread only. The clock state every run starts from, set after the first frame.
void ResetClockState(GaugeState& state);

// Main thread only. Runs the whole program and ends the process with exit code 0, also while a
// worker is blocked: workers are not waited for, they end with the process.
[[noreturn]] void RunClockApp();

}  // namespace vestrano
