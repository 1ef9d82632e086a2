// Chronograph: the sweep hand, its minutes count and the CHR lamp, stepped by ButtonChr.
//
// Two workers keep its time: ChronoTicker (one step a second, the first at once) and
// ChronoFlyback (the hand back to 0 at one degree per 10 ms). Both step on a schedule measured
// from their start on `time`, so they do not drift. All methods are main thread only.
#pragma once

#include "core/gauge_state.h"
#include "core/time_source.h"
#include "core/worker.h"

namespace vestrano {

class Chronograph {
 public:
  Chronograph(GaugeState& state, TimeSource& time);

  // ButtonChr: start from ChronoIdle, stop from ChronoRunning, reset with fly-back from
  // ChronoStopped. A press during the fly-back ends it at once (hand at 0) and starts timing.
  void ButtonAction();

  // Every frame-loop pass: ends a fly-back whose hand has reached 0.
  void FlybackEndCheck();

  // The link-down rule: a chronograph whose link is gone freezes where it is.
  void StopTickerIfAlive();

  bool TickerAlive() const;
  bool FlybackAlive() const;

 private:
  void EndFlybackNow();

  GaugeState& state_;
  Worker ticker_;   // ChronoTicker
  Worker flyback_;  // ChronoFlyback
};

}  // namespace vestrano
