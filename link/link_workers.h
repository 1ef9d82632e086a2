// The link workers: LinkConnector keeps the simulator link open, LinkPoller exchanges the lights
// word and the push-button byte while it is up, about fifty times a second at rest and about
// every millisecond while a press is pending, and wakes the frame loop when it delivers a new code
// (poller_cadence.h). Both take LinkMutex around their work; the main thread never does. Methods
// are main thread only.
//
// A worker is stopped only at its sleep points, never inside its locked section, so a stop can
// never leave LinkMutex held.
#pragma once

#include <chrono>
#include <memory>

#include "core/frame_wake.h"
#include "core/gauge_state.h"
#include "core/time_source.h"
#include "link/link_transport.h"
#include "link/poller_cadence.h"

namespace vestrano {

inline constexpr Milliseconds ConnectorPeriod{1000};
// How long shutdown waits for a worker to let go of LinkMutex before it leaves the link as it
// is: longer than an exchange or a healthy open, far shorter than a server that never answers.
inline constexpr Milliseconds ShutdownLockWait{250};

class LinkWorkers {
 public:
  // Main thread only. Creates LinkMutex and the link connection over this platform's
  // transport, after removing the areas that earlier runs which ended with the link open left.
  // LinkPoller wakes the frame loop's sleep on `frame_wake`, which must outlive this.
  // Benchmarks may poll at another cadence.
  LinkWorkers(GaugeState& state, TimeSource& time, FrameWake& frame_wake,
              PollerPauses pauses = ClockPollerPauses);
  // Main thread only. The same over a given transport (tests), which must outlive this; no
  // clean-up of earlier runs. Benchmarks may poll at another cadence.
  LinkWorkers(GaugeState& state, TimeSource& time, FrameWake& frame_wake, LinkTransport& transport,
              PollerPauses pauses = ClockPollerPauses);
  // Main thread only. Stops both workers (waiting for them) and closes the link.
  ~LinkWorkers();
  LinkWorkers(const LinkWorkers&) = delete;
  LinkWorkers& operator=(const LinkWorkers&) = delete;

  // Main thread only. Start-up: LinkConnector runs from here until the process ends.
  void StartConnector();

  // Main thread only. The frame loop's link supervision.
  bool PollerAlive() const;
  // Main thread only.
  void StartPoller();
  // Main thread only. Returns once LinkPoller has left: at once when it sleeps or finds LinkFlag
  // at 0, otherwise after the exchange it is in.
  void StopPoller();

  // Main thread only. Shutdown: asks both workers to stop without waiting for them, then closes
  // the link for good if LinkMutex comes free within ShutdownLockWait. A worker still running
  // afterwards never touches the link again.
  void CloseIfIdle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vestrano
