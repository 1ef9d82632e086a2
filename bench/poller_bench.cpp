// LinkPoller at its cadence: the CPU one pass costs (an exchange, then the 1 ms sleep) beside the
// CPU of one exchange, both against simpeer in another process over the POSIX transport, in the
// same run since the machines we measure on are noisy. Three phases, taken in turn a second
// each, over as many rounds as seconds are asked for:
//   exchange       the poller's batch (lights read, push-button read) through LinkProcess in a
//                  tight loop: one exchange;
//   bare cadence   the same batch, then a plain 1 ms sleep (clock_nanosleep), in a loop: the
//                  least any program doing LinkPoller's job spends, with none of the clock's
//                  machinery around it (an exchange after a sleep finds its caches and the peer
//                  cold, so it costs more than one in a tight loop);
//   LinkPoller     the clock's own link workers (LinkConnector asleep, LinkPoller running) over
//                  the platform transport; its passes are counted at the transport.
// CPU is the whole process's (CLOCK_PROCESS_CPUTIME_ID); in each phase one thread does the work
// and the others sleep.
// Usage: poller_bench [seconds per phase]
//        poller_bench cadence SECONDS   only the bare cadence, for SECONDS, printing nothing: a
//                                       process for clock_process_bench to measure beside the
//                                       linked clock
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/gauge_state.h"
#include "app/time_source.h"
#include "link/link_client.h"
#include "link/link_passes.h"
#include "link/link_workers.h"
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

using WallClock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

struct Phase {
  long passes = 0;
  double cpu_s = 0;
  double wall_s = 0;

  void Add(long more_passes, double cpu_start, WallClock::time_point wall_start) {
    passes += more_passes;
    cpu_s += ProcessCpuSeconds() - cpu_start;
    wall_s += std::chrono::duration<double>(WallClock::now() - wall_start).count();
  }
  double CpuPerPassUs() const { return passes > 0 ? cpu_s / static_cast<double>(passes) * 1e6 : 0; }
  double PassesPerSecond() const { return wall_s > 0 ? static_cast<double>(passes) / wall_s : 0; }
};

// One round of the poller's batch on this thread for `seconds`, each batch followed by `pause`
// (none: 0). False when an exchange failed.
bool LoopExchanges(LinkConnection& link, double seconds, std::chrono::nanoseconds pause,
                   Phase& phase) {
  std::array<std::byte, LightsBytes> lights{};
  std::array<std::byte, ButtonBytes> button{};
  LinkResult result{};
  const timespec sleep{0, static_cast<long>(pause.count())};
  const auto start = WallClock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  const double cpu_start = ProcessCpuSeconds();
  long passes = 0;
  while (WallClock::now() < end) {
    link.LinkRead(LightsOffset, LightsBytes, lights, result);
    link.LinkRead(0x9000, ButtonBytes, button, result);
    if (!link.LinkProcess(result)) return false;
    ++passes;
    if (pause.count() > 0) clock_nanosleep(CLOCK_MONOTONIC, 0, &sleep, nullptr);
  }
  phase.Add(passes, cpu_start, start);
  return true;
}

// One round of LinkPoller for `seconds`, started and stopped as the frame loop does; the main
// thread sleeps meanwhile.
bool LoopPoller(LinkWorkers& link, const GaugeState& state, const CountingTransport& transport,
                double seconds, Phase& phase) {
  link.StartPoller();
  const long sends_start = transport.sends.load();
  const double cpu_start = ProcessCpuSeconds();
  const auto start = WallClock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  link.StopPoller();
  phase.Add(transport.sends.load() - sends_start, cpu_start, start);
  return state.LinkFlag.Get() == 1;  // no exchange failed on the way
}

void Print(const char* name, const Phase& phase, const char* what) {
  std::printf("%-14s %8ld passes  %7.0f /s  %6.2f us CPU per pass  %5.2f %% of a core  %s\n", name,
              phase.passes, phase.PassesPerSecond(), phase.CpuPerPassUs(),
              phase.wall_s > 0 ? phase.cpu_s / phase.wall_s * 100 : 0.0, what);
}

// The three phases in rounds of a second each, taken in turn, so that a change in the machine's
// load meanwhile falls on all three alike.
int Run(double seconds) {
  testing::UsePrivateRuntimeDirectory();
  auto peer = testing::PeerProcess::StartReady(SIMPEER_PATH, {"--script"});
  if (peer == nullptr) {
    std::fprintf(stderr, "simpeer did not start\n");
    return 1;
  }
  auto direct_transport = MakePlatformTransport();
  // Its own run of area names: the workers' connection in this process counts from 0.
  LinkConnection direct(*direct_transport, 1u << 20);
  LinkResult result{};

  auto platform = MakePlatformTransport();
  CountingTransport transport(*platform);
  GaugeState state;
  SteadyTimeSource time;
  state.PushOffset.Set(0x9000);
  LinkWorkers link(state, time, transport);
  link.StartConnector();
  const auto limit = WallClock::now() + std::chrono::seconds(10);
  while (state.LinkFlag.Get() == 0 && WallClock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  Phase exchange, cadence, poller;
  bool ok = state.LinkFlag.Get() == 1 && direct.LinkOpen(AnySimulator, result);
  for (double done = 0; ok && done < seconds; done += 1) {
    ok = LoopExchanges(direct, 1, std::chrono::nanoseconds(0), exchange) &&
         LoopExchanges(direct, 1, std::chrono::milliseconds(1), cadence) &&
         LoopPoller(link, state, transport, 1, poller);
  }
  direct.LinkClose();
  peer->Ask("quit");
  if (!ok) {
    std::fprintf(stderr, "the link did not open or an exchange failed\n");
    return 1;
  }
  Print("exchange", exchange, "(floor asked for: one exchange)");
  Print("bare cadence", cadence, "(floor: the batch, then clock_nanosleep 1 ms)");
  Print("LinkPoller", poller, "(the clock's worker)");
  std::printf(
      "LinkPoller CPU per pass: %.2f x one exchange (goal at most 1.5), %.2f x the bare"
      " cadence; the bare cadence: %.2f x one exchange\n",
      poller.CpuPerPassUs() / exchange.CpuPerPassUs(),
      poller.CpuPerPassUs() / cadence.CpuPerPassUs(),
      cadence.CpuPerPassUs() / exchange.CpuPerPassUs());
  return 0;
}

// The bare cadence alone against a simpeer of its own, for `seconds`.
int RunCadence(double seconds) {
  testing::UsePrivateRuntimeDirectory();
  auto peer = testing::PeerProcess::StartReady(SIMPEER_PATH, {"--script"});
  if (peer == nullptr) return 1;
  auto transport = MakePlatformTransport();
  LinkConnection direct(*transport, 1u << 20);
  LinkResult result{};
  Phase cadence;
  const bool ok = direct.LinkOpen(AnySimulator, result) &&
                  LoopExchanges(direct, seconds, std::chrono::milliseconds(1), cadence);
  direct.LinkClose();
  peer->Ask("quit");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "cadence")
    return vestrano::RunCadence(std::atof(argv[2]));
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  return vestrano::Run(seconds > 0 ? seconds : 10);
}
