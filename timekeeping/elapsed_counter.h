// Elapsed-time counter: whole minutes counted by ElapsedTicker, run/stopped by ButtonEt and
// cleared by ButtonEtReset. Unlike the chronograph it keeps running while the link is down.
// All methods are main thread only.
#pragma once

#include "core/gauge_state.h"
#include "core/time_source.h"
#include "core/worker.h"

namespace vestrano {

class ElapsedCounter {
 public:
  ElapsedCounter(GaugeState& state, TimeSource& time);

  void RunStopAction();  // ButtonEt
  void ResetAction();    // ButtonEtReset

  bool TickerAlive() const;

 private:
  void StopTickerIfAlive();

  GaugeState& state_;
  Worker ticker_;  // ElapsedTicker
};

}  // namespace vestrano
