// The push-button step: takes at most one simulator push-button code per latch period, carries
// out its command and asks LinkPoller to acknowledge it. Main thread only, once per frame pass.
#pragma once

#include <cstdint>

#include "app/gauge_state.h"

namespace vestrano {

class Chronograph;
class ElapsedCounter;

enum ButtonCodes : std::uint8_t {
  ButtonChr = 1,
  ButtonDate = 2,
  ButtonEt = 3,
  ButtonEtReset = 4,
};

void PushButtonStep(GaugeState& state, Chronograph& chronograph, ElapsedCounter& elapsed);

}  // namespace vestrano
