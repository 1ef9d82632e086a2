#include "link/poller_cadence.h"

namespace vestrano {

PollerCadence::AfterPass PollerCadence::Next(const GaugeState& state, TimePoint now) {
  const std::uint8_t code = state.ButtonCode.Get();
  // A code still there from the previous pass was announced then; 0 is no press.
  const bool delivered = code != 0 && code != last_code_;
  if (delivered) code_seen_ = now;
  last_code_ = code;
  // Tested for exactly 1, as the pass does: any other value asks for no acknowledgement.
  const bool ack_due = state.AckRequest.Get() == 1;
  const bool code_fresh = code != 0 && now - code_seen_ < pauses_.code_window_ms;
  return {ack_due || code_fresh ? pauses_.pending_ms : pauses_.rest_ms, delivered};
}

}  // namespace vestrano
