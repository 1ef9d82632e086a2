// The chronograph: ButtonChr's three actions, the ChronoTicker and ChronoFlyback workers and the
// fly-back end check.
#include "timekeeping/chronograph.h"

#include "timekeeping/tick_schedule.h"

namespace vestrano {
namespace {

constexpr std::uint16_t FullTurnDegrees = 360;
constexpr std::uint16_t DegreesPerSecond = 6;

// One second of ChronoTicker: the lamp blinks, the hand advances, and the step after the hand
// reached the top starts the next minute.
void ChronoTickerStep(GaugeState& state) {
  state.ChronoLamp.Set(static_cast<std::int8_t>(-state.ChronoLamp.Get()));
  const std::uint16_t angle = state.ChronoAngle.Get();
  if (angle >= FullTurnDegrees) {
    state.ChronoAngle.Set(DegreesPerSecond);
    state.ChronoMinutes.Set(static_cast<std::uint16_t>(state.ChronoMinutes.Get() + 1));
  } else {
    state.ChronoAngle.Set(static_cast<std::uint16_t>(angle + DegreesPerSecond));
  }
}

void ChronoTicker(GaugeState& state, WorkerContext& context) {
  RunOnSchedule(context, TickerPeriod, [&state] { ChronoTickerStep(state); });
}

// Brings the hand back to the top at one degree per 10 ms, then puts the lamp out and returns.
// The steps are scheduled from the start like the ticker's, so a fly-back from A degrees takes
// A x 10 ms however coarse the system's sleeps are.
void ChronoFlyback(GaugeState& state, WorkerContext& context) {
  TimePoint next = context.Now();
  for (;;) {
    next += FlybackPeriod;
    if (!context.SleepUntil(next)) return;
    const std::uint16_t angle = state.ChronoAngle.Get();
    if (angle == 0) break;
    state.ChronoAngle.Set(static_cast<std::uint16_t>(angle - 1));
  }
  state.ChronoAngle.Set(0);
  state.ChronoLamp.Set(LampDark);
}

}  // namespace

Chronograph::Chronograph(GaugeState& state, TimeSource& time)
    : state_(state), ticker_(time), flyback_(time) {}

void Chronograph::ButtonAction() {
  // A press while the hand still flies back ends the fly-back where it would have ended anyway,
  // and then starts timing from rest. Letting the two workers turn the hand together would leave
  // a ticker running on an idle chronograph.
  if (flyback_.Alive()) EndFlybackNow();

  switch (state_.ChronoState.Get()) {
    case ChronoIdle:
      state_.ChronoState.Set(ChronoRunning);
      if (!ticker_.Alive()) ticker_.Start([this](WorkerContext& c) { ChronoTicker(state_, c); });
      break;
    case ChronoRunning:
      state_.ChronoState.Set(ChronoStopped);
      // The ticker must be gone before the lamp is lit, or its next step could put it out.
      StopTickerIfAlive();
      state_.ChronoLamp.Set(LampLit);
      break;
    case ChronoStopped:
      if (!flyback_.Alive()) flyback_.Start([this](WorkerContext& c) { ChronoFlyback(state_, c); });
      state_.ChronoState.Set(ChronoIdle);
      state_.ChronoMinutes.Set(0);
      state_.ChronoLamp.Set(LampDark);
      break;
    default:
      break;
  }
}

void Chronograph::FlybackEndCheck() {
  if (state_.ChronoAngle.Get() == 0 && flyback_.Alive()) {
    state_.ChronoState.Set(ChronoIdle);
    flyback_.Stop();
  }
}

void Chronograph::StopTickerIfAlive() {
  if (ticker_.Alive()) ticker_.Stop();
}

bool Chronograph::TickerAlive() const { return ticker_.Alive(); }

bool Chronograph::FlybackAlive() const { return flyback_.Alive(); }

void Chronograph::EndFlybackNow() {
  flyback_.Stop();
  state_.ChronoAngle.Set(0);
  state_.ChronoLamp.Set(LampDark);
  state_.ChronoState.Set(ChronoIdle);
}

}  // namespace vestrano
