// The clock's link workers at a cadence, linked to the simpeer of this process's runtime
// directory over a platform transport that counts the messages reaching the server: what the
// benches that measure the link at rest share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>

#include "core/frame_wake.h"
#include "core/gauge_state.h"
#include "core/time_source.h"
#include "link/link_client.h"
#include "link/link_workers.h"

namespace vestrano::bench {

// The platform transport, counting the messages that reach the server.
class CountingTransport final : public LinkTransport {
 public:
  explicit CountingTransport(LinkTransport& inner) : inner_(inner) {}
  std::atomic<long> sends{0};

  ServerWindowRef FindServerWindow(std::string_view window_class) override {
    return inner_.FindServerWindow(window_class);
  }
  std::uint32_t RegisterMessage(std::string_view text) override {
    return inner_.RegisterMessage(text);
  }
  std::uint32_t ProcessId() override { return inner_.ProcessId(); }
  std::uint16_t AddAtom(std::string_view name) override { return inner_.AddAtom(name); }
  void DeleteAtom(std::uint16_t atom) override { inner_.DeleteAtom(atom); }
  AreaCreation CreateArea(std::string_view name) override { return inner_.CreateArea(name); }
  std::byte* MapArea(AreaMappingRef mapping) override { return inner_.MapArea(mapping); }
  void UnmapArea(std::byte* base) override { inner_.UnmapArea(base); }
  void CloseArea(AreaMappingRef mapping) override { inner_.CloseArea(mapping); }
  SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message, std::uint16_t atom,
                           std::uint32_t timeout_ms) override {
    sends.fetch_add(1, std::memory_order_relaxed);
    return inner_.SendToServer(window, message, atom, timeout_ms);
  }
  void Pause(std::uint32_t duration_ms) override { inner_.Pause(duration_ms); }

 private:
  LinkTransport& inner_;
};

// The clock's link workers at `pauses` with the given SimTime, the connector started; the poller
// is started and stopped by the bench.
struct LinkedWorkers {
  explicit LinkedWorkers(PollerPauses pauses, std::uint8_t sim_time = 0)
      : transport(*platform), link(state, time, frame_wake, transport, pauses) {
    state.PushOffset.Set(0x9000);
    state.SimTimeSetting.Set(sim_time);
    link.StartConnector();
  }
  // Whether the link opened within ten seconds.
  bool WaitLinked() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state.LinkFlag.Get() == 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return state.LinkFlag.Get() == 1;
  }

  std::unique_ptr<LinkTransport> platform = MakePlatformTransport();
  CountingTransport transport;
  GaugeState state;
  SteadyTimeSource time;
  FrameWake frame_wake;  // no frame loop sleeps on it here
  LinkWorkers link;
};

}  // namespace vestrano::bench
