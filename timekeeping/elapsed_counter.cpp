// The elapsed-time counter: ButtonEt's run/stop, ButtonEtReset and the ElapsedTicker worker.
#include "timekeeping/elapsed_counter.h"

#include "timekeeping/tick_schedule.h"

namespace vestrano {
namespace {

constexpr std::int8_t SecondsPerMinute = 60;

// One second of ElapsedTicker: the lamp blinks and a second is counted; the step after the 60th
// second completes the minute and counts as the first second of the next.
void ElapsedTickerStep(GaugeState& state) {
  state.EtLamp.Set(static_cast<std::int8_t>(-state.EtLamp.Get()));
  const std::int8_t seconds = state.EtSeconds.Get();
  if (seconds >= SecondsPerMinute) {
    state.EtSeconds.Set(1);
    state.EtMinutes.Set(static_cast<std::uint16_t>(state.EtMinutes.Get() + 1));
  } else {
    state.EtSeconds.Set(static_cast<std::int8_t>(seconds + 1));
  }
}

void ElapsedTicker(GaugeState& state, WorkerContext& context) {
  RunOnSchedule(context, TickerPeriod, [&state] { ElapsedTickerStep(state); });
}

}  // namespace

ElapsedCounter::ElapsedCounter(GaugeState& state, TimeSource& time)
    : state_(state), ticker_(time) {}

void ElapsedCounter::RunStopAction() {
  switch (state_.EtState.Get()) {
    case EtIdle:
    case EtStopped:
      state_.EtState.Set(EtRunning);
      if (!ticker_.Alive()) ticker_.Start([this](WorkerContext& c) { ElapsedTicker(state_, c); });
      break;
    case EtRunning:
      state_.EtState.Set(EtStopped);
      // Stopped first, so that no later step can put the lamp out again.
      StopTickerIfAlive();
      state_.EtLamp.Set(LampLit);
      break;
    default:
      break;
  }
}

void ElapsedCounter::ResetAction() {
  StopTickerIfAlive();
  state_.EtState.Set(EtIdle);
  state_.EtLamp.Set(LampDark);
  // EtSeconds is kept: the next run completes its first minute after the seconds left over.
  state_.EtMinutes.Set(0);
}

bool ElapsedCounter::TickerAlive() const { return ticker_.Alive(); }

void ElapsedCounter::StopTickerIfAlive() {
  if (ticker_.Alive()) ticker_.Stop();
}

}  // namespace vestrano
