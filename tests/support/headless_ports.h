// The frame loop's collaborators wired as the program wires them, minus the window and the
// drawing: the real link workers, chronograph, elapsed-time counter and push-button step. For
// tests and benchmarks that run FramePass against a real peer without a screen.
#pragma once

#include <atomic>

#include "app/clock_app.h"
#include "app/push_buttons.h"
#include "app/time_source.h"
#include "link/link_workers.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano::testing {

class HeadlessPorts final : public FrameLoopPorts {
 public:
  HeadlessPorts(GaugeState& state, LinkWorkers& link, Chronograph& chronograph,
                ElapsedCounter& elapsed)
      : state_(state), link_(link), chronograph_(chronograph), elapsed_(elapsed) {}

  bool PollerAlive() const override { return link_.PollerAlive(); }
  void StartPoller() override { link_.StartPoller(); }
  void StopPoller() override { link_.StopPoller(); }
  void StopChronoTickerIfAlive() override { chronograph_.StopTickerIfAlive(); }
  // A close request once `closing` is set, otherwise no event.
  std::int32_t NextEvent() override { return closing ? EventCloseRequest : EventNone; }
  void ReadWindowPosition(GaugeState&) override {}
  void PushButtonStep() override { vestrano::PushButtonStep(state_, chronograph_, elapsed_); }
  void FlybackEndCheck() override { chronograph_.FlybackEndCheck(); }
  void ComposeFrame() override {}
  void Sleep(Milliseconds duration) override { SleepMilliseconds(duration); }

  std::atomic<bool> closing = false;

 private:
  GaugeState& state_;
  LinkWorkers& link_;
  Chronograph& chronograph_;
  ElapsedCounter& elapsed_;
};

}  // namespace vestrano::testing
