// Press to state: how long after a push-button code is written into the simulator the clock's
// GaugeState shows its command. The clock's own pieces run here (link workers over the POSIX
// transport, the frame-loop pass with its push-button step and 10 ms pause, no drawing) against
// simpeer in another process. Each sample writes code 2 (DATE) and waits for DisplayMode to
// change; the next sample waits for the acknowledgement and the reopened latch, so a sample
// takes up to a second. Prints p50, p99 and worst beside the design bound: one LinkPoller pass
// (1 ms pause and an exchange) plus one frame-loop pass (10 ms pause).
// Usage: press_to_state_bench [samples]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/clock_app.h"
#include "app/gauge_state.h"
#include "app/push_buttons.h"
#include "app/time_source.h"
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

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

int Run(int samples) {
  testing::UsePrivateRuntimeDirectory();
  auto peer = testing::PeerProcess::StartReady(SIMPEER_PATH, {"--script"});
  if (peer == nullptr) {
    std::fprintf(stderr, "simpeer did not start\n");
    return 1;
  }
  GaugeState state;
  SteadyTimeSource time;
  Chronograph chronograph(state, time);
  ElapsedCounter elapsed(state, time);
  LinkWorkers link(state, time);
  state.PushOffset.Set(0x9000);
  link.StartConnector();
  ResetClockState(state);
  testing::HeadlessScreen screen;
  ProgramPorts ports(state, link, chronograph, elapsed, screen);
  std::thread loop([&] {
    while (FramePass(state, ports)) {
    }
  });

  int status = 0;
  std::vector<double> ms;
  if (!WaitFor([&] { return state.LinkFlag.Get() == 1; }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "the link did not come up\n");
    status = 1;
  }
  for (int i = 0; i < samples && status == 0; ++i) {
    // Ready for a press: simpeer's byte acknowledged and the latch open again.
    const bool ready =
        WaitFor([&] { return peer->Ask("read 0x9000 1") == "00"; }, std::chrono::seconds(10)) &&
        WaitFor([&] { return state.ButtonLatch.Get() == 0; }, std::chrono::seconds(5));
    const std::uint8_t mode = state.DisplayMode.Get();
    const auto start = Clock::now();
    if (!ready || !peer->SendLine("press 2") ||
        !WaitFor([&] { return state.DisplayMode.Get() != mode; }, std::chrono::seconds(10))) {
      std::fprintf(stderr, "sample %d: the press was not taken\n", i + 1);
      status = 1;
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    peer->ReadLine(std::chrono::seconds(10));  // the "ok" of the press
  }
  screen.closing = true;
  loop.join();
  if (!ms.empty()) {
    std::printf("press to state over %zu presses: p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n",
                ms.size(), Percentile(ms, 0.50), Percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));
    std::printf(
        "design bound: one poll (1 ms + an exchange) + one loop pass (10 ms) = about 11 ms\n");
  }
  peer->Ask("quit");
  // The workers end with the process, as in the program.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace
}  // namespace vestrano

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 60;
  return vestrano::Run(samples > 0 ? samples : 60);
}
