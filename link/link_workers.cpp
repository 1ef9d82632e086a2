// Placeholder until the link client lands: the link never comes up.
#include "link/link_workers.h"

namespace vestrano {

struct LinkWorkers::Impl {};

LinkWorkers::LinkWorkers(GaugeState&, TimeSource&) : impl_(std::make_unique<Impl>()) {}
LinkWorkers::~LinkWorkers() = default;
void LinkWorkers::StartConnector() {}
bool LinkWorkers::PollerAlive() const { return false; }
void LinkWorkers::StartPoller() {}
void LinkWorkers::StopPoller() {}
void LinkWorkers::CloseIfIdle() {}

}  // namespace vestrano
