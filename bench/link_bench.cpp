// The link's cost per exchange. Each figure runs beside its floor in the same process, since the
// machines we measure on are noisy:
//   LinkExchange/simpeer     one LinkPoller batch (lights read, push-button read, acknowledging
//                            write) through LinkProcess against simpeer over the POSIX transport;
//   BareRoundTrip/simpeer    its floor: one message and its answer over the same socket to the
//                            same peer, which maps the same shared area but finds no record in it;
//   QueueAndDeliver/N        N one-byte reads queued, sent to an in-memory server that only
//                            answers 1, checked and delivered: the client's own work; the cost
//                            per request is the slope between the rows;
//   EmptyBatch               its floor: one read of zero bytes, exchanged the same way.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/memory_server.h"
#include "link/link_client.h"
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

using testing::PeerProcess;

std::unique_ptr<PeerProcess> StartPeer() {
  static const std::string directory = testing::UsePrivateRuntimeDirectory();
  return PeerProcess::StartReady(SIMPEER_PATH, {"--script"});
}

void LinkExchange(benchmark::State& state) {
  auto peer = StartPeer();
  auto transport = MakePlatformTransport();
  LinkConnection link(*transport);
  LinkResult result{};
  if (peer == nullptr || !link.LinkOpen(0, result)) {
    state.SkipWithError("simpeer did not start or the link did not open");
    return;
  }
  std::array<std::byte, 2> lights{};
  std::array<std::byte, 1> code{};
  const std::array<std::byte, 1> zero{};
  for (auto _ : state) {
    link.LinkRead(0x0D0C, 2, lights, result);
    link.LinkRead(0x9000, 1, code, result);
    link.LinkWrite(0x9000, zero, result);
    if (!link.LinkProcess(result)) state.SkipWithError("exchange failed");
  }
}
BENCHMARK(LinkExchange)->Name("LinkExchange/simpeer")->UseRealTime();

void BareRoundTrip(benchmark::State& state) {
  auto peer = StartPeer();
  auto transport = MakePlatformTransport();
  const ServerWindowRef window = transport->FindServerWindow("UIPCMAIN");
  const std::uint32_t message = transport->RegisterMessage("FsasmLib:IPC");
  const std::string name = "FsasmLib:IPC:" + std::to_string(testing::CurrentProcessId()) + ":FFFF";
  const std::uint16_t atom = transport->AddAtom(name);
  const AreaCreation area = transport->CreateArea(name);
  std::byte* base = area.mapping != 0 ? transport->MapArea(area.mapping) : nullptr;
  if (peer == nullptr || window == 0 || base == nullptr) {
    state.SkipWithError("simpeer did not start or the area could not be made");
    return;
  }
  for (auto _ : state) {
    base[0] = base[1] = base[2] = base[3] = std::byte{0};  // the end marker alone
    const SendOutcome outcome = transport->SendToServer(window, message, atom, 2000);
    if (!outcome.ok || outcome.reply != 1) state.SkipWithError("round trip failed");
  }
  transport->UnmapArea(base);
  transport->CloseArea(area.mapping);
  transport->DeleteAtom(atom);
}
BENCHMARK(BareRoundTrip)->Name("BareRoundTrip/simpeer")->UseRealTime();

void QueueAndDeliver(benchmark::State& state) {
  bench::MemoryServer server;
  LinkConnection link(server);
  LinkResult result{};
  link.LinkOpen(0, result);
  server.answer_only = true;
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<std::byte> destinations(count);
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i) {
      link.LinkRead(0x9000 + static_cast<std::uint32_t>(i), 1, {&destinations[i], 1}, result);
    }
    if (!link.LinkProcess(result)) state.SkipWithError("exchange failed");
  }
  benchmark::DoNotOptimize(destinations.data());
  state.counters["requests"] = static_cast<double>(count);
}
BENCHMARK(QueueAndDeliver)->Arg(1)->Arg(3)->Arg(64)->Arg(1024);

void EmptyBatch(benchmark::State& state) {
  bench::MemoryServer server;
  LinkConnection link(server);
  LinkResult result{};
  link.LinkOpen(0, result);
  server.answer_only = true;
  for (auto _ : state) {
    link.LinkRead(0x9000, 0, {}, result);
    if (!link.LinkProcess(result)) state.SkipWithError("exchange failed");
  }
}
BENCHMARK(EmptyBatch);

}  // namespace
}  // namespace vestrano

BENCHMARK_MAIN();
