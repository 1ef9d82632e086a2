// LinkPoller's cadence: how long it pauses after each pass, and when it wakes the frame loop. At
// rest it exchanges about fifty times a second, since every exchange is a message the simulator
// handles on the thread that also prepares its frames, and what it reads changes a few times an
// hour. A newly delivered code wakes the frame loop at once, so a press waits for one rest pause
// and an exchange, not for a frame-loop pause besides. While a press is on its way (a code just
// delivered that the frame loop is about to take, or an acknowledgement to write) the poller
// pauses only briefly, so the acknowledgement never waits a whole rest pause.
#pragma once

#include <cstdint>

#include "core/gauge_state.h"
#include "core/time_source.h"

namespace vestrano {

struct PollerPauses {
  // Between exchanges while nothing is pending: two frame-loop pauses. The frame loop's pause
  // does not add to it, as a delivered code wakes the frame loop.
  Milliseconds rest_ms{20};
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

  struct AfterPass {
    Milliseconds pause;    // before the next pass
    bool wake_frame_loop;  // the pass delivered a new non-zero code
  };

  // LinkPoller's thread, after each pass. What to do next, from the ButtonCode and AckRequest
  // the pass left and the time `now`.
  AfterPass Next(const GaugeState& state, TimePoint now);

 private:
  PollerPauses pauses_;
  std::uint8_t last_code_ = 0;  // ButtonCode after the previous pass
  TimePoint code_seen_{};       // when ButtonCode last changed to a non-zero code
};

}  // namespace vestrano
