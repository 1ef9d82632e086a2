// What reading the simulator's time costs the simulator: simpeer's CPU per exchange with the
// clock's SimTime = 1 (the batch ends with a 16-byte read at 0x0238) against SimTime = 0 (the
// batch as before), over the POSIX transport, each beside its floor, in the same run since the
// machines we measure on are noisy. Phases taken in turn, a second each, over as many rounds as
// seconds are asked for:
//   peer alone       simpeer serving nobody: its own cost per second, the floor of the rest
//                    figures;
//   rest, SimTime 0  the clock's link workers at their rest cadence, SimTimeSetting 0;
//   rest, SimTime 1  the same workers with SimTimeSetting 1;
//   tight, 0 / 1     the poller's batch without and with the time read through LinkProcess in a
//                    tight loop, in turn 50 ms each: the exchange alone, nothing between.
// The peer's CPU is read from /proc/PID/task/*/schedstat; exchanges are counted at the client.
// Usage: sim_time_bench [seconds per phase]
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/linked_workers.h"
#include "bench/peer_of_its_own.h"
#include "core/gauge_state.h"
#include "core/time_source.h"
#include "link/link_client.h"
#include "link/link_passes.h"
#include "link/link_workers.h"
#include "link/sim_time_record.h"
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

using WallClock = std::chrono::steady_clock;
using bench::LinkedWorkers;

// CPU nanoseconds of all of a process's threads so far.
long long ProcessCpuNs(int pid) {
  long long sum = 0;
  std::error_code error;
  for (auto it =
           std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::ifstream in(it->path() / "schedstat");
    long long ns = 0;
    if (in >> ns) sum += ns;
  }
  return sum;
}

// The peer's CPU and the exchanges over the rounds of one phase.
struct Phase {
  long long peer_ns = 0;
  long exchanges = 0;
  double wall_s = 0;
  double PeerUsPerExchange() const { return exchanges ? peer_ns / 1e3 / exchanges : 0; }
  double PeerPercent() const { return wall_s > 0 ? peer_ns / 1e7 / wall_s : 0; }
  double PerSecond() const { return wall_s > 0 ? exchanges / wall_s : 0; }
};

// Runs `work` (which returns the exchanges it made) and books the peer's CPU meanwhile.
template <typename Work>
bool Measure(int peer_pid, Phase& phase, Work work) {
  const long long cpu_start = ProcessCpuNs(peer_pid);
  const auto start = WallClock::now();
  const long exchanges = work();
  phase.peer_ns += ProcessCpuNs(peer_pid) - cpu_start;
  phase.wall_s += std::chrono::duration<double>(WallClock::now() - start).count();
  if (exchanges < 0) return false;
  phase.exchanges += exchanges;
  return true;
}

long RestRound(LinkedWorkers& workers) {
  const long sends = workers.transport.sends.load();
  workers.link.StartPoller();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  workers.link.StopPoller();
  return workers.state.LinkFlag.Get() == 1 ? workers.transport.sends.load() - sends : -1;
}

long TightRound(LinkConnection& link, bool with_time, std::chrono::milliseconds span) {
  std::array<std::byte, LightsBytes> lights{};
  std::array<std::byte, ButtonBytes> button{};
  std::array<std::byte, SimTimeBytes> sim_time{};
  LinkResult result{};
  long passes = 0;
  const auto end = WallClock::now() + span;
  while (WallClock::now() < end) {
    link.LinkRead(LightsOffset, LightsBytes, lights, result);
    link.LinkRead(0x9000, ButtonBytes, button, result);
    if (with_time) link.LinkRead(SimTimeOffset, SimTimeBytes, sim_time, result);
    if (!link.LinkProcess(result)) return -1;
    ++passes;
  }
  return passes;
}

// A second of tight loops, without and with the time read in turn, 50 ms each, so that a burst
// of load on the shared machine falls on both alike.
bool TightSecond(int pid, LinkConnection& link, Phase& off, Phase& on) {
  constexpr std::chrono::milliseconds kSlice{50};
  for (int slice = 0; slice < 10; ++slice) {
    if (!Measure(pid, off, [&] { return TightRound(link, false, kSlice); }) ||
        !Measure(pid, on, [&] { return TightRound(link, true, kSlice); }))
      return false;
  }
  return true;
}

int Run(double seconds) {
  auto peer = bench::StartPeerOfItsOwn(SIMPEER_PATH);
  if (peer == nullptr) return 1;
  const int pid = peer->Pid();
  auto direct_transport = MakePlatformTransport();
  // Its own run of area names: the workers' connections in this process count from 0.
  LinkConnection direct(*direct_transport, 1u << 20);
  LinkResult result{};
  LinkedWorkers off(ClockPollerPauses, 0);
  LinkedWorkers on(ClockPollerPauses, 1);

  Phase alone, rest_off, rest_on, tight_off, tight_on;
  bool ok = off.WaitLinked() && on.WaitLinked() && direct.LinkOpen(AnySimulator, result);
  for (double done = 0; ok && done < seconds; done += 1) {
    ok = Measure(pid, alone,
                 [] {
                   std::this_thread::sleep_for(std::chrono::seconds(1));
                   return 0L;
                 }) &&
         Measure(pid, rest_off, [&] { return RestRound(off); }) &&
         Measure(pid, rest_on, [&] { return RestRound(on); }) &&
         TightSecond(pid, direct, tight_off, tight_on);
  }
  direct.LinkClose();
  peer->Ask("quit");
  if (!ok || on.state.SimTimeKnown.Get() != 1) {
    std::fprintf(stderr, "the link did not open, an exchange failed or no time was delivered\n");
    return 1;
  }
  const double floor_us_per_s = alone.peer_ns / 1e3 / alone.wall_s;
  // The rest figures above the peer alone: what serving the clock adds.
  const auto above_floor = [&](const Phase& p) {
    return (p.peer_ns / 1e3 - floor_us_per_s * p.wall_s) / static_cast<double>(p.exchanges);
  };
  std::printf("simpeer alone         %8.3f %% of a core (floor)\n", alone.PeerPercent());
  for (const auto& [name, phase] :
       {std::pair<const char*, const Phase&>{"rest, SimTime 0", rest_off},
        {"rest, SimTime 1", rest_on}}) {
    std::printf(
        "%-20s %7.1f exchanges/s  simpeer %8.3f %% of a core  %7.2f us per exchange"
        " (%7.2f above the floor)\n",
        name, phase.PerSecond(), phase.PeerPercent(), phase.PeerUsPerExchange(),
        above_floor(phase));
  }
  for (const auto& [name, phase] :
       {std::pair<const char*, const Phase&>{"tight, SimTime 0", tight_off},
        {"tight, SimTime 1", tight_on}}) {
    std::printf("%-20s %7.0f exchanges/s  simpeer %7.2f us per exchange\n", name, phase.PerSecond(),
                phase.PeerUsPerExchange());
  }
  std::printf(
      "SimTime 1 against 0, simpeer's CPU per exchange: at rest %.3f x (%.3f x above the peer"
      " alone; goal at most 1.2), in a tight loop %.3f x\n",
      rest_on.PeerUsPerExchange() / rest_off.PeerUsPerExchange(),
      above_floor(rest_on) / above_floor(rest_off),
      tight_on.PeerUsPerExchange() / tight_off.PeerUsPerExchange());
  return 0;
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  return vestrano::Run(seconds > 0 ? seconds : 10);
}
