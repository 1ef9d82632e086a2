// Placeholder until the timekeeping workers land.
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {

Chronograph::Chronograph(GaugeState& state, TimeSource& time)
    : state_(state), time_(time), ticker_(time), flyback_(time) {}
// This and the two empty bodies below start no worker and leave state_ as it was, so a press
// changes nothing on the gauge.
void Chronograph::ButtonAction() {}
void Chronograph::FlybackEndCheck() {}
void Chronograph::StopTickerIfAlive() {}
bool Chronograph::TickerAlive() const { return false; }
bool Chronograph::FlybackAlive() const { return false; }

ElapsedCounter::ElapsedCounter(GaugeState& state, TimeSource& time)
    : state_(state), time_(time), ticker_(time) {}
// Both actions leave state_ alone, and TickerAlive reports false before and after either.
void ElapsedCounter::RunStopAction() {}
void ElapsedCounter::ResetAction() {}
bool ElapsedCounter::TickerAlive() const { return false; }

}  // namespace vestrano
