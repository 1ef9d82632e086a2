// The link workers: LinkConnector keeps the simulator link open, LinkPoller exchanges the lights
// word and the push-button byte about every millisecond while it is up. Both take LinkMutex
// around their work; the main thread never does. Methods are main thread only.
#pragma once

#include <memory>

#include "app/gauge_state.h"
#include "app/time_source.h"

namespace vestrano {

class LinkWorkers {
 public:
  // Creates LinkMutex and the link connection over this platform's transport.
  LinkWorkers(GaugeState& state, TimeSource& time);
  ~LinkWorkers();
  LinkWorkers(const LinkWorkers&) = delete;
  LinkWorkers& operator=(const LinkWorkers&) = delete;

  // Start-up: LinkConnector runs from here until the process ends.
  void StartConnector();

  // The frame loop's link supervision.
  bool PollerAlive() const;
  void StartPoller();
  void StopPoller();  // never lands inside LinkPoller's locked section

  // Shutdown: closes the link if no worker holds LinkMutex; never waits for a blocked worker.
  void CloseIfIdle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vestrano
