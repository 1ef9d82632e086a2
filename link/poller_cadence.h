// LinkPoller's cadence: how long it pauses after each pass. At rest it exchanges about a hundred
// times a second, since every exchange is a message the simulator handles on the thread that
// also prepares its frames, and what it reads changes a few times an hour. While a press is on
// its way (a code just delivered that the frame loop is about to take, or an acknowledgement to
// write) it pauses only briefly, so the acknowledgement never waits a whole rest pause.
#pragma once

#include <cstdint>

#include "app/gauge_state.h"
#include "app/time_source.h"

namespace vestrano {

struct PollerPauses {
  // Between exchanges while nothing is pending: about the frame loop's own pace.
  Milliseconds rest_ms{10};
  // Between exchanges while a press is pending.
  Milliseconds pending_ms{1};
  // How long a newly delivered code counts as pending: a frame-loop pass or two, in which the
  // frame loop takes it and asks for its acknowledgement. A code that stays longer (the latch is
  // closed) is waited for at the rest pace.
  Milliseconds code_window_ms{50};
};

// The cadence the clock polls at.
inline constexpr PollerPauses ClockPollerPauses{};
// An exchange every millisecond, whatever happens: for benchmarks that compare with it.
inline constexpr PollerPauses EveryMillisecondPauses{Milliseconds{1}, Milliseconds{1},
                                                     Milliseconds{0}};

// Keeps what the pause depends on between passes. LinkPoller's thread only (one per poller run).
class PollerCadence {
 public:
  explicit PollerCadence(PollerPauses pauses) : pauses_(pauses) {}

  // LinkPoller's thread, after each pass. The pause before the next pass, from the ButtonCode
  // and AckRequest the pass left and the time `now`.
  Milliseconds PauseAfterPass(const GaugeState& state, TimePoint now);

 private:
  PollerPauses pauses_;
  std::uint8_t last_code_ = 0;  // ButtonCode after the previous pass
  TimePoint code_seen_{};       // when ButtonCode last changed to a non-zero code
};

}  // namespace vestrano
