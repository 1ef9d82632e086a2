// The push-button step: takes at most one simulator push-button code per latch period, carries
// out its command and asks LinkPoller to acknowledge it. Main thread only, once per frame pass.
#pragma once

#include <cstdint>

#include "app/gauge_state.h"

namespace vestrano {

class Chronograph;
class ElapsedCounter;

// Codes 5 to 255 carry no command but are latched and acknowledged like the others.
enum ButtonCodes : std::uint8_t {
  ButtonNone = 0,  // no press pending
  ButtonChr = 1,
  ButtonDate = 2,
  ButtonEt = 3,
  ButtonEtReset = 4,
};

// Main thread only.
void PushButtonStep(GaugeState& state, Chronograph& chronograph, ElapsedCounter& elapsed);

}  // namespace vestrano
