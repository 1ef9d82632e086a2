// The clock's link against simpeer running as another process: the real link workers over the
// POSIX transport, the frame loop's pass (link supervision and the push-button step) on this
// thread, and the real chronograph and elapsed-time counter. Every wait is for a condition, with
// a generous limit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/clock_app.h"
#include "app/push_buttons.h"
#include "link/link_client.h"
#include "link/link_workers.h"
#include "tests/link/peer_process.h"
#include "tests/support/headless_ports.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

using std::chrono::steady_clock;
using testing::PeerProcess;

constexpr std::chrono::seconds kLimit{10};
// From a code written into the peer to its acknowledgement read back from the peer.
constexpr std::chrono::milliseconds kAcknowledgementLimit{250};
constexpr std::uint32_t kPushOffset = 0x9000;  // simpeer's default too
constexpr std::uint16_t kPanelLights = 0x20;

std::string AreaObject(unsigned process_id, unsigned counter) {
  char name[64];
  std::snprintf(name, sizeof name, "/FsasmLib:IPC:%X:%X", process_id, counter);
  return name;
}

class ClockAgainstPeerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_directory = testing::UsePrivateRuntimeDirectory();
    ASSERT_FALSE(runtime_directory.empty());
  }
  static void TearDownTestSuite() { testing::RemoveDirectory(runtime_directory); }
  static inline std::string runtime_directory;

  void SetUp() override {
    state.PushOffset.Set(static_cast<std::int32_t>(kPushOffset));
    ResetClockState(state);
  }

  std::unique_ptr<PeerProcess> StartPeer() {
    return PeerProcess::StartReady(SIMPEER_PATH, {"--script"}, kLimit);
  }

  // Runs frame-loop passes until the condition holds; false if it did not within the limit.
  bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit) {
    const auto deadline = steady_clock::now() + limit;
    while (!condition()) {
      if (steady_clock::now() >= deadline) return false;
      FramePass(state, ports);
    }
    return true;
  }

  // Waits, running no frame pass, until the condition holds; false if it did not within the
  // limit.
  static bool WaitWithoutFramePasses(const std::function<bool()>& condition) {
    const auto deadline = steady_clock::now() + kLimit;
    while (!condition()) {
      if (steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Waits, running no frame pass, until the peer's count of messages has stood still for longer
  // than LinkPoller's longest pause: it is stuck inside an exchange.
  static bool PeerStandsStill(PeerProcess& peer) {
    std::optional<long> last = Count(peer, "messages");
    auto since = steady_clock::now();
    return WaitWithoutFramePasses([&] {
      const std::optional<long> now = Count(peer, "messages");
      if (now != last) {
        last = now;
        since = steady_clock::now();
      }
      return steady_clock::now() - since > std::chrono::milliseconds(200);
    });
  }

  // Runs passes until the link is up and LinkPoller runs; how long that took.
  std::optional<std::chrono::milliseconds> BringUp() {
    const auto start = steady_clock::now();
    if (!RunUntil([&] { return state.LinkFlag.Get() == 1 && link.PollerAlive(); })) return {};
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
  }

  // The number of the peer's "stats" answer after the word, e.g. Count(peer, "writes").
  static std::optional<long> Count(PeerProcess& peer, const std::string& word) {
    const std::optional<std::string> stats = peer.Ask("stats");
    if (!stats) return {};
    const std::size_t at = stats->find(word + " ");
    if (at == std::string::npos) return {};
    return std::stol(stats->substr(at + word.size() + 1));
  }

  GaugeState state;
  SteadyTimeSource time;
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};
  FrameWake frame_wake;
  LinkWorkers link{state, time, frame_wake};
  testing::HeadlessScreen screen;
  ProgramPorts ports{state, link, chronograph, elapsed, screen, frame_wake};
};

TEST_F(ClockAgainstPeerTest, LinkComesUpWhenThePeerStartsAndTheLightsFollow) {
  link.StartConnector();
  state.ButtonLatch.Set(1);
  ASSERT_TRUE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }));  // a pass with no peer
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  EXPECT_FALSE(link.PollerAlive());

  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  const auto took = BringUp();
  ASSERT_TRUE(took);
  std::printf("link up %lld ms after the peer started\n", static_cast<long long>(took->count()));
  // Within a connector period and an open, with room for a busy machine.
  EXPECT_LT(*took, std::chrono::milliseconds(5000));

  ASSERT_EQ(peer->Ask("lights on"), "ok");
  EXPECT_TRUE(RunUntil([&] { return (state.LightsWord.Get() & kPanelLights) != 0; }));
  ASSERT_EQ(peer->Ask("lights off"), "ok");
  EXPECT_TRUE(RunUntil([&] { return (state.LightsWord.Get() & kPanelLights) == 0; }));
}

TEST_F(ClockAgainstPeerTest, EachButtonIsTakenAndAcknowledgedByOneWriteOfZero) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  link.StartConnector();
  ASSERT_TRUE(BringUp());
  const std::optional<long> writes_before = Count(*peer, "writes");  // the handshake's write
  ASSERT_TRUE(writes_before);

  const struct {
    std::uint8_t code;
    std::function<bool()> carried_out;
  } cases[] = {
      {ButtonChr, [&] { return state.ChronoState.Get() == ChronoRunning; }},
      {ButtonDate, [&] { return state.DisplayMode.Get() == ModeDate; }},
      {ButtonEt, [&] { return state.EtState.Get() == EtRunning; }},
      {ButtonEtReset, [&] { return state.EtState.Get() == EtIdle && !elapsed.TickerAlive(); }},
  };
  long presses = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << int{c.code});
    ASSERT_TRUE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }));
    ASSERT_EQ(peer->Ask("press " + std::to_string(c.code)), "ok");
    const auto pressed = steady_clock::now();
    EXPECT_TRUE(RunUntil(c.carried_out));
    ++presses;
    EXPECT_TRUE(RunUntil([&] { return peer->Ask("read 0x9000 1") == "00"; }));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - pressed);
    std::printf("code %d acknowledged %lld ms after it was written\n", int{c.code},
                static_cast<long long>(took.count()));
    // About 40 ms on a quiet machine (bench/press_to_state_bench measures it); the limit leaves
    // room for a loaded one while still catching a poller that lingers at a slow pace.
    EXPECT_LT(took, kAcknowledgementLimit);
    EXPECT_TRUE(RunUntil([&] { return state.ButtonCode.Get() == 0; }));
    EXPECT_EQ(Count(*peer, "writes"), *writes_before + presses);
  }
  EXPECT_TRUE(chronograph.TickerAlive());
  // Past the next latch opening nothing more is written: no press is acknowledged twice.
  state.ButtonLatch.Set(1);
  ASSERT_TRUE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }));
  EXPECT_EQ(Count(*peer, "writes"), *writes_before + presses);
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
}

TEST_F(ClockAgainstPeerTest, KilledPeerStopsTheChronographAndAReturningOneGetsAFreshArea) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  link.StartConnector();
  ASSERT_TRUE(BringUp());
  const std::string first_area = AreaObject(testing::CurrentProcessId(), 1);
  EXPECT_TRUE(testing::SharedObjectExists(first_area));

  ASSERT_EQ(peer->Ask("press 1"), "ok");
  ASSERT_TRUE(RunUntil([&] { return chronograph.TickerAlive() && state.ButtonCode.Get() == 0; }));
  ASSERT_TRUE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }));
  ASSERT_EQ(peer->Ask("press 3"), "ok");
  ASSERT_TRUE(RunUntil([&] { return elapsed.TickerAlive() && state.ButtonCode.Get() == 0; }));

  peer->Kill();
  ASSERT_TRUE(RunUntil([&] {
    return state.LinkFlag.Get() == 0 && !link.PollerAlive() && !chronograph.TickerAlive();
  }));
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);  // frozen, not reset
  EXPECT_FALSE(testing::SharedObjectExists(first_area));

  // The elapsed-time counter keeps counting while the link is down.
  const std::int8_t seconds = state.EtSeconds.Get();
  EXPECT_TRUE(RunUntil([&] { return state.EtSeconds.Get() != seconds; }));
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  EXPECT_TRUE(elapsed.TickerAlive());

  auto again = StartPeer();  // replaces the socket the killed peer left
  ASSERT_NE(again, nullptr);
  const auto took = BringUp();
  ASSERT_TRUE(took);
  std::printf("link back %lld ms after the peer returned\n", static_cast<long long>(took->count()));
  EXPECT_LT(*took, std::chrono::milliseconds(5000));
  EXPECT_TRUE(testing::SharedObjectExists(AreaObject(testing::CurrentProcessId(), 2)));
  EXPECT_FALSE(chronograph.TickerAlive());  // nothing restarts it
  ASSERT_EQ(again->Ask("lights on"), "ok");
  EXPECT_TRUE(RunUntil([&] { return (state.LightsWord.Get() & kPanelLights) != 0; }));
}

// A DATE press waiting behind the closed latch when the simulator is killed: the latch keeps
// opening every second while the link is down, and the press, gone with the simulator, is never
// carried out, then or once a new simulator is there.
TEST_F(ClockAgainstPeerTest, PressPendingWhenThePeerIsKilledIsNotCarriedOutWhileTheLinkIsDown) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  link.StartConnector();
  ASSERT_TRUE(BringUp());
  ASSERT_EQ(peer->Ask("press 2"), "ok");
  ASSERT_TRUE(RunUntil([&] { return state.DisplayMode.Get() == ModeDate; }));
  ASSERT_TRUE(RunUntil([&] { return peer->Ask("read 0x9000 1") == "00"; }));

  // No frame pass from here until the peer is gone, so nothing takes the second press.
  ASSERT_EQ(peer->Ask("press 2"), "ok");
  ASSERT_TRUE(WaitWithoutFramePasses([&] { return state.ButtonCode.Get() == ButtonDate; }));
  peer->Kill();
  ASSERT_TRUE(RunUntil([&] { return state.LinkFlag.Get() == 0 && !link.PollerAlive(); }));

  // Two connector periods and more: the latch opens at least twice.
  EXPECT_FALSE(RunUntil([&] { return state.DisplayMode.Get() != ModeDate; },
                        2 * ConnectorPeriod + std::chrono::milliseconds(500)));
  auto again = StartPeer();
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(BringUp());
  EXPECT_FALSE(RunUntil([&] { return state.DisplayMode.Get() != ModeDate; }, ConnectorPeriod));
}

// DATE taken while the exchange under way hangs, and that exchange then refused: the link goes
// down before the 0 is written. While it is down the latch opens and nothing is taken; when it
// comes back with DATE still in the peer's byte, DATE is acknowledged, not carried out again.
TEST_F(ClockAgainstPeerTest, PressCarriedOutWhoseZeroWasLostIsAcknowledgedWhenTheLinkComesBack) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  link.StartConnector();
  ASSERT_TRUE(BringUp());
  // No frame pass until LinkPoller is stuck in an exchange, so nothing takes DATE before.
  ASSERT_EQ(peer->Ask("press 2"), "ok");
  ASSERT_TRUE(WaitWithoutFramePasses([&] { return state.ButtonCode.Get() == ButtonDate; }));
  ASSERT_EQ(peer->Ask("hang on"), "ok");
  ASSERT_TRUE(PeerStandsStill(*peer));
  ASSERT_TRUE(RunUntil([&] { return state.DisplayMode.Get() == ModeDate; }));
  ASSERT_EQ(peer->Ask("answer 0"), "ok");
  ASSERT_EQ(peer->Ask("hang off"), "ok");
  ASSERT_TRUE(RunUntil([&] { return state.LinkFlag.Get() == 0 && !link.PollerAlive(); }));
  ASSERT_EQ(peer->Ask("read 0x9000 1"), "02");

  // Refused opens for two connector periods and more: the latch opens at least twice.
  EXPECT_FALSE(RunUntil([&] { return state.DisplayMode.Get() != ModeDate; },
                        2 * ConnectorPeriod + std::chrono::milliseconds(500)));
  ASSERT_EQ(peer->Ask("answer 1"), "ok");
  ASSERT_TRUE(BringUp());
  EXPECT_TRUE(RunUntil([&] { return peer->Ask("read 0x9000 1") == "00"; }));
  EXPECT_FALSE(RunUntil([&] { return state.DisplayMode.Get() != ModeDate; }, ConnectorPeriod));
}

TEST_F(ClockAgainstPeerTest, HungPeerHoldsTheLockSoTheLatchStaysClosedUntilItAnswers) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  link.StartConnector();
  ASSERT_TRUE(BringUp());
  ASSERT_EQ(peer->Ask("hang on"), "ok");
  // LinkPoller is stuck in its exchange once the peer's count of messages stands still.
  std::optional<long> last = Count(*peer, "messages");
  ASSERT_TRUE(RunUntil([&] {
    const std::optional<long> now = Count(*peer, "messages");
    const bool still = now == last;
    last = now;
    return still;
  }));

  state.ButtonLatch.Set(1);
  // Two connector periods, far less than the nine unanswered sends take.
  EXPECT_FALSE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }, 2 * ConnectorPeriod));
  EXPECT_EQ(state.LinkFlag.Get(), 1);

  ASSERT_EQ(peer->Ask("hang off"), "ok");
  EXPECT_TRUE(RunUntil([&] { return state.ButtonLatch.Get() == 0; }));
  EXPECT_EQ(state.LinkFlag.Get(), 1);  // an answered retry keeps the link
}

TEST_F(ClockAgainstPeerTest, AreasLeftByRunsThatEndedWithTheLinkOpenGoAtTheNextStart) {
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  // A run that opens the link and ends without closing it.
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    std::unique_ptr<LinkTransport> transport = MakePlatformTransport();
    LinkConnection connection(*transport);
    LinkResult result{};
    _exit(connection.LinkOpen(0, result) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(run, &status, 0), run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string left_behind = AreaObject(static_cast<unsigned>(run), 1);
  if (!testing::SharedObjectExists(left_behind)) {
    GTEST_SKIP() << "swept already by another clock test running alongside";
  }

  const std::string kept[] = {
      AreaObject(testing::CurrentProcessId(), 0x7F),        // a running process's
      AreaObject(0xFFFFFFFF, testing::CurrentProcessId()),  // no process has that id
      AreaObject(static_cast<unsigned>(run), 1) + "x",      // not an area name
  };
  for (const std::string& name : kept) ASSERT_TRUE(testing::CreateSharedObject(name)) << name;

  { LinkWorkers next_start(state, time, frame_wake); }
  EXPECT_FALSE(testing::SharedObjectExists(left_behind));
  for (const std::string& name : kept) {
    EXPECT_TRUE(testing::SharedObjectExists(name)) << name;
    testing::RemoveSharedObject(name);
  }
}

}  // namespace
}  // namespace vestrano
