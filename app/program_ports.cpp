/*
 * Passes the frame loop's calls on to the link workers, the chronograph and the screen, keeping no
 * state of its own.
 */
#include "app/program_ports.h"

#include "app/push_buttons.h"
#include "link/link_workers.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {

bool ProgramPorts::PollerAlive() const { return link_.PollerAlive(); }

void ProgramPorts::StartPoller() { link_.StartPoller(); }

void ProgramPorts::StopPoller() { link_.StopPoller(); }

void ProgramPorts::StopChronoTickerIfAlive() { chronograph_.StopTickerIfAlive(); }

void ProgramPorts::ReadWindowPosition(GaugeState& state) {
  const WindowPosition position = screen_.OuterPosition();
  state.PosWindowX.Set(position.left);
  state.PosWindowY.Set(position.top);
}

void ProgramPorts::PushButtonStep() {
  // Unqualified, the name would find this member instead of the free function. The dial press is
  // taken even while the latch is closed.
  vestrano::PushButtonStep(state_, chronograph_, elapsed_, screen_.TakeDialPress());
}

void ProgramPorts::FlybackEndCheck() { chronograph_.FlybackEndCheck(); }

}  // namespace vestrano
