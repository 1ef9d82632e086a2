// One pass of each link worker, apart from their threads: LinkConnector's pass keeps the link
// open and clears the push-button latch; LinkPoller's pass runs one exchange with the simulator.
// LinkWorkers (link_workers.h) loops them on their own threads; tests call them one at a time.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/gauge_state.h"
#include "link/link_client.h"
#include "link/link_mutex.h"
#include "link/press_road.h"
#include "link/sim_time_record.h"

namespace vestrano {

// The simulator's lights word; bit 0x20 is the panel lights.
inline constexpr std::uint32_t LightsOffset = 0x0D0C;
inline constexpr std::uint32_t LightsBytes = 2;
inline constexpr std::uint32_t ButtonBytes = 1;
// Any simulator will do.
inline constexpr std::uint32_t AnySimulator = 0;

// The connection and the lock that serialises every operation on it.
struct GuardedLink {
  // Main thread only, before any worker starts. The transport must outlive it.
  explicit GuardedLink(LinkTransport& transport) : connection(transport) {}

  LinkMutex mutex;
  LinkConnection connection LINK_GUARDED_BY(mutex);
  // Set once at shutdown, after the last close: no pass may open or use the link again.
  bool closed_for_good LINK_GUARDED_BY(mutex) = false;
  // The press on its way between the simulator's byte and the frame loop, across links.
  PressRoad press_road LINK_GUARDED_BY(mutex);
};

// LinkConnector's thread (any one thread at a time). Under the lock: clears ButtonLatch and,
// while LinkFlag is 0, stores the result of LinkOpen in it. False once the link is closed for
// good (the worker then leaves).
bool LinkConnectorPass(GaugeState& state, GuardedLink& link) LINK_EXCLUDES(link.mutex);

// LinkPoller's thread (any one thread at a time). While LinkFlag is set, one exchange under the
// lock: reads the lights word and the push-button byte, writes the acknowledging 0 after a code
// the frame loop carried out (press_road.h), last reads the simulator's time and date while
// SimTimeSetting is 1, and publishes into GaugeState only what a successful exchange delivered (a
// read the server's walk did not reach keeps its field's value). A failed exchange closes the
// link, takes back the code offered in ButtonCode, marks the simulator's time unknown and clears
// LinkFlag before the lock is let go. False once the link is closed for good.
bool LinkPollerPass(GaugeState& state, GuardedLink& link) LINK_EXCLUDES(link.mutex);

// LinkPoller's thread. Publishes the simulator's time and date an exchange delivered into
// GaugeState and marks them known.
void PublishSimTime(const SimTimeReading& reading, GaugeState& state);
// Any thread. The simulator's time and date GaugeState holds.
SimTimeReading HeldSimTime(const GaugeState& state);

// Any thread. Closes the link for good if the lock comes free within limit, and clears
// LinkFlag; false (and nothing done) when a worker held the lock all that time.
bool CloseLinkForGood(GaugeState& state, GuardedLink& link, std::chrono::milliseconds limit)
    LINK_EXCLUDES(link.mutex);

}  // namespace vestrano
