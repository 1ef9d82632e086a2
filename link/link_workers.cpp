/*
 * Runs the connector and poller passes in loops on two threads that share one GaugeState and one
 * GuardedLink. The connector opens the link and sets LinkFlag; the poller exchanges data while the
 * flag is set and clears it on a failed exchange, which makes a later connector pass reopen the
 * link. Locking happens inside the passes, so the sleeps between them run unlocked. A loop ends
 * when its pass or its sleep returns false.
 */
#include "link/link_workers.h"

#include "core/worker.h"
#include "link/link_passes.h"
#include "link/stale_areas.h"

namespace vestrano {

struct LinkWorkers::Impl {
  Impl(GaugeState& state_in, TimeSource& time, FrameWake& frame_wake_in, LinkTransport& transport,
       PollerPauses pauses_in)
      : state(state_in),
        frame_wake(frame_wake_in),
        pauses(pauses_in),
        link(transport),
        connector(time),
        poller(time) {}

  GaugeState& state;
  FrameWake& frame_wake;
  PollerPauses pauses;
  // Stands before the link so that it is destroyed after it: the connection keeps a reference to
  // the transport.
  std::unique_ptr<LinkTransport> owned_transport;  // the platform's, when none was given
  GuardedLink link;
  // Declared after the link: the workers are stopped before the connection goes.
  Worker connector;  // LinkConnector
  Worker poller;     // LinkPoller
};

LinkWorkers::LinkWorkers(GaugeState& state, TimeSource& time, FrameWake& frame_wake,
                         PollerPauses pauses) {
  RemoveStaleLinkAreas();
  std::unique_ptr<LinkTransport> transport = MakePlatformTransport();
  impl_ = std::make_unique<Impl>(state, time, frame_wake, *transport, pauses);
  // Only the pointer moves; the transport stays at its address, so the connection's reference
  // remains valid.
  impl_->owned_transport = std::move(transport);
}

LinkWorkers::LinkWorkers(GaugeState& state, TimeSource& time, FrameWake& frame_wake,
                         LinkTransport& transport, PollerPauses pauses)
    : impl_(std::make_unique<Impl>(state, time, frame_wake, transport, pauses)) {}

LinkWorkers::~LinkWorkers() {
  impl_->poller.Stop();
  impl_->connector.Stop();
  LinkLock lock(impl_->link.mutex);
  impl_->link.connection.LinkClose();
}

void LinkWorkers::StartConnector() {
  impl_->connector.Start([&state = impl_->state, &link = impl_->link](WorkerContext& context) {
    // The pass precedes the sleep, so the first open is tried at once.
    while (LinkConnectorPass(state, link) && context.SleepFor(ConnectorPeriod)) {
    }
  });
}

bool LinkWorkers::PollerAlive() const { return impl_->poller.Alive(); }

void LinkWorkers::StartPoller() {
  impl_->poller.Start([&state = impl_->state, &link = impl_->link, &wake = impl_->frame_wake,
                       pauses = impl_->pauses](WorkerContext& context) {
    // Local to the thread function, so a restarted poller begins with a fresh cadence.
    PollerCadence cadence(pauses);
    while (LinkPollerPass(state, link)) {
      const PollerCadence::AfterPass next = cadence.Next(state, context.Now());
      // After the lock is let go: the pass the frame loop runs now takes the code at once.
      if (next.wake_frame_loop) wake.Wake();
      if (!context.SleepFor(next.pause)) break;
    }
  });
}

void LinkWorkers::StopPoller() { impl_->poller.Stop(); }

void LinkWorkers::CloseIfIdle() {
  impl_->poller.RequestStop();
  impl_->connector.RequestStop();
  // The result is dropped: if the lock stays taken for all 250 ms, closed_for_good remains false
  // and only the stop requests end the loops.
  CloseLinkForGood(impl_->state, impl_->link, ShutdownLockWait);
}

}  // namespace vestrano
