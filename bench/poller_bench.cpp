// LinkPoller at its cadence: the CPU its passes cost beside the CPU of one exchange, against
// simpeer in another process over the POSIX transport, in the same run since the machines we
// measure on are noisy. Four phases, taken in turn a second each, over as many rounds as seconds
// are asked for:
//   exchange        the poller's batch (lights read, push-button read) through LinkProcess in a
//                   tight loop: one exchange;
//   bare cadence    the same batch, then a plain sleep of the poller's rest pause
//                   (clock_nanosleep), in a loop: the least any program doing LinkPoller's job at
//                   rest spends, with none of the clock's machinery around it;
//   LinkPoller      the clock's own link workers (LinkConnector asleep, LinkPoller running at
//                   rest) over the platform transport; its passes are counted at the transport;
//   every ms        the same workers at the old cadence, an exchange every millisecond.
// CPU is the whole process's (CLOCK_PROCESS_CPUTIME_ID); in each phase one thread does the work
// and the others sleep.
// Usage: poller_bench [seconds per phase]
//        poller_bench serve clock|every-ms SECONDS
//                        only the clock's link workers at that cadence, against the simpeer of
//                        this process's runtime directory, for SECONDS, printing nothing: a
//                        linked clock at the old cadence for clock_process_bench to measure the
//                        peer's CPU against
//        poller_bench bare SECONDS
//                        only the bare cadence, against the simpeer of this process's runtime
//                        directory, for SECONDS, printing nothing: the floor of a linked clock
//                        at rest for clock_process_bench
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

using WallClock = std::chrono::steady_clock;
using bench::CountingTransport;
using bench::LinkedWorkers;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

// The four phases in rounds of a second each, taken in turn, so that a change in the machine's
// load meanwhile falls on all of them alike.
int Run(double seconds) {
  auto peer = bench::StartPeerOfItsOwn(SIMPEER_PATH);
  if (peer == nullptr) return 1;
  auto direct_transport = MakePlatformTransport();
  // Its own run of area names: the workers' connections in this process count from 0.
  LinkConnection direct(*direct_transport, 1u << 20);
  LinkResult result{};
  LinkedWorkers clock(ClockPollerPauses);
  LinkedWorkers every_ms(EveryMillisecondPauses);

  Phase exchange, cadence, poller, old_poller;
  bool ok = clock.WaitLinked() && every_ms.WaitLinked() && direct.LinkOpen(AnySimulator, result);
  for (double done = 0; ok && done < seconds; done += 1) {
    ok = LoopExchanges(direct, 1, std::chrono::nanoseconds(0), exchange) &&
         LoopExchanges(direct, 1, ClockPollerPauses.rest_ms, cadence) &&
         LoopPoller(clock.link, clock.state, clock.transport, 1, poller) &&
         LoopPoller(every_ms.link, every_ms.state, every_ms.transport, 1, old_poller);
  }
  direct.LinkClose();
  peer->Ask("quit");
  if (!ok) {
    std::fprintf(stderr, "the link did not open or an exchange failed\n");
    return 1;
  }
  char bare[96];
  std::snprintf(bare, sizeof bare, "(floor: the batch, then clock_nanosleep %lld ms)",
                static_cast<long long>(ClockPollerPauses.rest_ms.count()));
  Print("exchange", exchange, "(floor: one exchange)");
  Print("bare cadence", cadence, bare);
  Print("LinkPoller", poller, "(the clock's worker at rest)");
  Print("every ms", old_poller, "(the same worker at the old cadence)");
  std::printf(
      "LinkPoller at rest: %.0f exchanges/s (goal at most 110; the old cadence %.0f); CPU per"
      " pass %.2f x the bare cadence, %.2f x one exchange; CPU per second %.2f x the old"
      " cadence's\n",
      poller.PassesPerSecond(), old_poller.PassesPerSecond(),
      poller.CpuPerPassUs() / cadence.CpuPerPassUs(),
      poller.CpuPerPassUs() / exchange.CpuPerPassUs(),
      (poller.cpu_s / poller.wall_s) / (old_poller.cpu_s / old_poller.wall_s));
  return 0;
}

// The clock's link workers at `pauses`, linked to the simpeer of this process's runtime
// directory, for `seconds`.
int RunServe(PollerPauses pauses, double seconds) {
  LinkedWorkers workers(pauses);
  if (!workers.WaitLinked()) return 1;
  workers.link.StartPoller();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // The workers end with the process, as in the program.
  std::_Exit(0);
}

// The bare cadence at the poller's rest pause, against the simpeer of this process's runtime
// directory, for `seconds`.
int RunBare(double seconds) {
  auto transport = MakePlatformTransport();
  LinkConnection direct(*transport);
  LinkResult result{};
  Phase cadence;
  const bool ok = direct.LinkOpen(AnySimulator, result) &&
                  LoopExchanges(direct, seconds, ClockPollerPauses.rest_ms, cadence);
  direct.LinkClose();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "serve") {
    const std::string cadence = argv[2];
    if (cadence != "clock" && cadence != "every-ms") return 2;
    return vestrano::RunServe(
        cadence == "clock" ? vestrano::ClockPollerPauses : vestrano::EveryMillisecondPauses,
        std::atof(argv[3]));
  }
  if (argc > 2 && std::string(argv[1]) == "bare") return vestrano::RunBare(std::atof(argv[2]));
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  return vestrano::Run(seconds > 0 ? seconds : 10);
}
