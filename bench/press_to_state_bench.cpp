// Press to state: how long after a push-button code is written into the simulator the clock's
// GaugeState shows its command. The clock's own pieces run here (link workers over the POSIX
// transport, the frame-loop pass with its push-button step and 10 ms pause that the poller's
// wake ends, no drawing) against
// simpeer in another process. Each sample writes code 2 (DATE) and waits for DisplayMode to
// change, then for the byte to read 0 again (the acknowledgement); the next sample waits for the
// reopened latch, so a sample takes up to a second. The presses are made at the clock's cadence,
// then at the old one (an exchange every millisecond, the frame loop never woken) for comparison.
// Prints p50, p99 and worst beside the design bound: one LinkPoller rest pause and an exchange,
// then the woken frame-loop pass.
// Usage: press_to_state_bench [samples]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/clock_app.h"
#include "app/push_buttons.h"
#include "bench/peer_of_its_own.h"
#include "core/gauge_state.h"
#include "core/time_source.h"
#include "link/link_workers.h"
#include "tests/link/peer_process.h"
#include "tests/support/headless_ports.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

using Clock = std::chrono::steady_clock;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// The nearest-rank percentile: the smallest sample that at least p of them do not exceed.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

struct Samples {
  std::vector<double> state_ms;  // code written until GaugeState shows the command
  std::vector<double> ack_ms;    // code written until the peer's byte reads 0 again
};

// `samples` presses through the clock's pieces polling at `pauses`, the frame loop woken by the
// poller on a delivered code or (`wake_frame_loop` false, as before the wake) only at the end of
// its pause; false when one failed.
bool Measure(testing::PeerProcess& peer, PollerPauses pauses, bool wake_frame_loop, int samples,
             Samples& out) {
  GaugeState state;
  SteadyTimeSource time;
  Chronograph chronograph(state, time);
  ElapsedCounter elapsed(state, time);
  FrameWake frame_wake;
  FrameWake unheard;  // the poller's wakes go where no frame loop sleeps
  LinkWorkers link(state, time, wake_frame_loop ? frame_wake : unheard, pauses);
  state.PushOffset.Set(0x9000);
  link.StartConnector();
  ResetClockState(state);
  testing::HeadlessScreen screen;
  ProgramPorts ports(state, link, chronograph, elapsed, screen, frame_wake);
  std::thread loop([&] {
    while (FramePass(state, ports)) {
    }
  });

  bool ok = WaitFor([&] { return state.LinkFlag.Get() == 1; }, std::chrono::seconds(10));
  if (!ok) std::fprintf(stderr, "the link did not come up\n");
  for (int i = 0; i < samples && ok; ++i) {
    // Ready for a press: simpeer's byte acknowledged and the latch open again.
    const bool ready =
        WaitFor([&] { return peer.Ask("read 0x9000 1") == "00"; }, std::chrono::seconds(10)) &&
        WaitFor([&] { return state.ButtonLatch.Get() == 0; }, std::chrono::seconds(5));
    const std::uint8_t mode = state.DisplayMode.Get();
    const auto start = Clock::now();
    ok = ready && peer.SendLine("press 2") &&
         WaitFor([&] { return state.DisplayMode.Get() != mode; }, std::chrono::seconds(10));
    if (!ok) {
      std::fprintf(stderr, "sample %d: the press was not taken\n", i + 1);
      break;
    }
    out.state_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    peer.ReadLine(std::chrono::seconds(10));  // the "ok" of the press
    ok = WaitFor([&] { return peer.Ask("read 0x9000 1") == "00"; }, std::chrono::seconds(10));
    out.ack_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  screen.closing = true;
  loop.join();
  return ok;
}

void Print(const char* what, const std::vector<double>& ms) {
  if (ms.empty()) return;
  std::printf("  %-44s p50 %6.2f ms, p99 %6.2f ms, worst %6.2f ms\n", what, Percentile(ms, 0.50),
              Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
}

int Run(int samples) {
  auto peer = bench::StartPeerOfItsOwn(SIMPEER_PATH);
  if (peer == nullptr) return 1;
  Samples clock, old;
  const bool ok = Measure(*peer, ClockPollerPauses, true, samples, clock) &&
                  Measure(*peer, EveryMillisecondPauses, false, samples, old);
  const double rest_ms = static_cast<double>(ClockPollerPauses.rest_ms.count());
  std::printf("over %zu presses at the clock's cadence, then %zu at the old one (1 ms, no wake):\n",
              clock.state_ms.size(), old.state_ms.size());
  Print("press to state, the clock's cadence", clock.state_ms);
  Print("press to state, the old cadence", old.state_ms);
  Print("press to acknowledgement, the clock's cadence", clock.ack_ms);
  Print("press to acknowledgement, the old cadence", old.ack_ms);
  std::printf(
      "design bound, press to state: one rest pause (%.0f ms) + an exchange + the woken"
      " frame-loop pass (about 1 ms) = about %.0f ms (goal p99 at most 25 ms); acknowledgement"
      " goal about 40 ms\n",
      rest_ms, rest_ms + 2);
  peer->Ask("quit");
  std::fflush(nullptr);
  // The workers of a failed run may still wait on the peer: they end with the process.
  std::_Exit(ok ? 0 : 1);
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
  return vestrano::Run(samples > 0 ? samples : 100);
}
