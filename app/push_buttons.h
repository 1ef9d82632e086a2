// The push-button step: takes at most one simulator push-button code per latch period, carries
// out its command and asks LinkPoller to acknowledge it; and carries out a press made on the dial
// itself (app/press_zones.h) by the same commands. Main thread only, once per frame pass.
#pragma once

#include <cstdint>

#include "core/gauge_state.h"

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

// Main thread only. The simulator's code offered in ButtonCode, taken (ButtonCode back to 0)
// while ButtonLatch is open; then `dial_press`, a button pressed by a click or a key, carried out
// whatever the latch and the link say: the latch lets one simulator press through per period,
// while each click or key is one press. Nothing is acknowledged for a dial press, since nothing
// of it is in the simulator's byte.
void PushButtonStep(GaugeState& state, Chronograph& chronograph, ElapsedCounter& elapsed,
                    std::uint8_t dial_press = ButtonNone);

}  // namespace vestrano
