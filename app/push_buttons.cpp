// The push-button step: the latch, the four commands and the acknowledgement request.
#include "app/push_buttons.h"

#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

void ToggleDisplayMode(GaugeState& state) {
  state.DisplayMode.Set(state.DisplayMode.Get() == ModeTime ? ModeDate : ModeTime);
}

void CarryOut(std::uint8_t code, GaugeState& state, Chronograph& chronograph,
              ElapsedCounter& elapsed) {
  switch (code) {
    case ButtonChr:
      chronograph.ButtonAction();
      break;
    case ButtonDate:
      ToggleDisplayMode(state);
      break;
    case ButtonEt:
      elapsed.RunStopAction();
      break;
    case ButtonEtReset:
      elapsed.ResetAction();
      break;
    default:
      break;  // other codes are taken and acknowledged, and do nothing
  }
}

}  // namespace

void PushButtonStep(GaugeState& state, Chronograph& chronograph, ElapsedCounter& elapsed,
                    std::uint8_t dial_press) {
  const std::uint8_t code = state.ButtonCode.Get();
  // The take empties ButtonCode: LinkPoller offers a code there once and takes back what is still
  // there when the link fails or the simulator's byte changes, so each offer is carried out at
  // most once, whenever its acknowledgement comes.
  if (code != ButtonNone && state.ButtonLatch.Get() == 0 &&
      state.ButtonCode.CompareExchange(code, ButtonNone)) {
    // Closed until LinkConnector's next pass: one press per latch period.
    state.ButtonLatch.Set(1);
    CarryOut(code, state, chronograph, elapsed);
    state.AckRequest.Set(1);
  }
  CarryOut(dial_press, state, chronograph, elapsed);
}

}  // namespace vestrano
