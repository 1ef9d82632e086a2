// The link workers against the in-memory fake server: each pass on its own, then the workers on
// threads over a time source that moves only when told (so a second passes in no time), with a
// server that can be held inside a send for as long as a test needs.
#include "link/link_workers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/push_buttons.h"
#include "link/link_passes.h"
#include "link/link_records.h"
#include "tests/link/fake_transport.h"
#include "tests/support/manual_time_source.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

using testing::FakeTransport;
using testing::ManualTimeSource;
using testing::SeenBatch;

constexpr std::uint32_t kPushOffset = 0x66C0;
constexpr std::chrono::seconds kLimit{10};

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (const int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// Writes to the push-button byte (the handshake writes elsewhere).
int WritesIn(const std::vector<SeenBatch>& batches, std::uint32_t offset) {
  int writes = 0;
  for (const SeenBatch& batch : batches)
    for (const auto& record : batch)
      writes += record.kind == RequestWrite && record.offset == offset ? 1 : 0;
  return writes;
}

// ---- One pass at a time, on the test's thread.

// Opens the link to `server` and makes one exchange that delivers the lights word 0x0020 and
// the push-button code `code`, as the start of a case that then makes the server misbehave.
void OpenAndDeliver(FakeTransport& server, GuardedLink& guarded, GaugeState& gauge,
                    std::uint8_t code) {
  gauge.PushOffset.Set(kPushOffset);
  ASSERT_TRUE(LinkConnectorPass(gauge, guarded));
  server.space.SetWord16(LightsOffset, 0x0020);
  server.space.SetByte(kPushOffset, code);
  ASSERT_TRUE(LinkPollerPass(gauge, guarded));
}

// The fake server, the link over it, and the frame loop's push-button step with the two
// timekeeping devices, driven one pass at a time.
struct PassRig {
  PassRig() { state.PushOffset.Set(kPushOffset); }

  void OpenOrDie() {
    ASSERT_TRUE(LinkConnectorPass(state, link));
    ASSERT_EQ(state.LinkFlag.Get(), 1);
    fake.batches.clear();
    fake.sends = 0;
  }
  void Poll() { ASSERT_TRUE(LinkPollerPass(state, link)); }
  // The frame loop's push-button step, the latch first opened by LinkConnector when asked.
  void Step(bool open_latch = false) {
    if (open_latch) state.ButtonLatch.Set(0);
    PushButtonStep(state, chronograph, elapsed);
  }
  std::uint8_t Byte() const { return fake.space.Byte(kPushOffset); }

  FakeTransport fake;
  GaugeState state;
  GuardedLink link{fake};
  ManualTimeSource time;
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};
};

class LinkPassTest : public ::testing::Test, protected PassRig {};

TEST_F(LinkPassTest, ConnectorClearsTheLatchAndOpensOnlyWhileTheFlagIsClear) {
  fake.windows.clear();  // no simulator yet
  state.ButtonLatch.Set(1);
  EXPECT_TRUE(LinkConnectorPass(state, link));
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  EXPECT_EQ(fake.sends, 0);

  fake.windows = {"UIPCMAIN"};
  state.ButtonLatch.Set(1);
  EXPECT_TRUE(LinkConnectorPass(state, link));
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  EXPECT_EQ(fake.area_names_created, std::vector<std::string>{"FsasmLib:IPC:1F4:1"});

  const int sends = fake.sends;
  state.ButtonLatch.Set(1);
  EXPECT_TRUE(LinkConnectorPass(state, link));  // link up: the latch only
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  EXPECT_EQ(fake.sends, sends);
  EXPECT_EQ(fake.area_names_created.size(), 1u);
}

// The 0 goes only after a code the frame loop took; AckRequest alone asks for none, and a value
// other than 1 is left as it is.
TEST(LinkPass, BatchReadsLightsAndButtonAndWritesZeroOnlyAfterATake) {
  const struct {
    const char* name;
    bool taken;
    std::uint8_t ack_request;
    bool writes;
    std::uint8_t ack_request_after;
  } cases[] = {
      {"nothing taken", false, 0, false, 0},
      {"the code taken", true, 1, true, 0},
      {"AckRequest 1 without a take", false, 1, false, 0},
      {"AckRequest 2", false, 2, false, 2},
      {"AckRequest 255", false, 255, false, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.OpenOrDie());
    rig.fake.space.SetByte(kPushOffset, ButtonEtReset);
    ASSERT_NO_FATAL_FAILURE(rig.Poll());
    if (c.taken) rig.Step();
    rig.state.AckRequest.Set(c.ack_request);
    rig.fake.batches.clear();
    ASSERT_NO_FATAL_FAILURE(rig.Poll());
    ASSERT_EQ(rig.fake.batches.size(), 1u);
    const SeenBatch& batch = rig.fake.batches[0];
    ASSERT_EQ(batch.size(), c.writes ? 3u : 2u);
    // An 18-byte read of the lights word, a 17-byte read of the button byte, a 13-byte write.
    EXPECT_EQ(batch[0].kind, RequestRead);
    EXPECT_EQ(batch[0].offset, LightsOffset);
    EXPECT_EQ(batch[0].size, 2u);
    EXPECT_EQ(batch[1].kind, RequestRead);
    EXPECT_EQ(batch[1].offset, kPushOffset);
    EXPECT_EQ(batch[1].size, 1u);
    if (c.writes) {
      EXPECT_EQ(batch[2].kind, RequestWrite);
      EXPECT_EQ(batch[2].offset, kPushOffset);
      EXPECT_EQ(batch[2].data, Bytes({0}));
    }
    EXPECT_EQ(rig.state.AckRequest.Get(), c.ack_request_after);
    EXPECT_EQ(rig.Byte(), c.writes ? 0 : ButtonEtReset);
  }
}

// The take empties ButtonCode, so however often the latch opens before the acknowledgement (a
// take late behind the latch leaves little time before its next opening), the press is carried
// out once; one exchange writes the 0 and the code is not offered again.
TEST_F(LinkPassTest, ATakenCodeIsCarriedOutOnceAndAcknowledgedByOneExchange) {
  OpenOrDie();
  fake.space.SetWord16(LightsOffset, 0x1220);  // high byte set too: the word is little-endian
  fake.space.SetByte(kPushOffset, ButtonDate);
  Poll();
  EXPECT_EQ(state.LightsWord.Get(), 0x1220);
  EXPECT_EQ(state.ButtonCode.Get(), ButtonDate);

  Step();  // the frame loop takes it
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(state.ButtonCode.Get(), 0);
  Step(true);  // the latch opens before the acknowledgement
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);

  Poll();  // the acknowledging exchange
  EXPECT_EQ(Byte(), 0);
  EXPECT_EQ(state.ButtonCode.Get(), 0);
  Step(true);
  Poll();
  Step(true);
  EXPECT_EQ(state.DisplayMode.Get(), ModeDate);
  EXPECT_EQ(WritesIn(fake.batches, kPushOffset), 1);
}

TEST_F(LinkPassTest, FailedExchangeClosesClearsTheFlagKeepsTheLightsAndTakesBackTheCode) {
  const struct {
    const char* name;
    std::uint32_t answer;
    int failing_sends;
  } cases[] = {{"answer 0", 0, 0}, {"answer 2", 2, 0}, {"nine failed sends", 1, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport server;
    GuardedLink guarded{server};
    GaugeState gauge;
    ASSERT_NO_FATAL_FAILURE(OpenAndDeliver(server, guarded, gauge, 2));

    server.space.SetWord16(LightsOffset, 0);
    server.answer = c.answer;
    server.failing_sends = c.failing_sends;
    server.send_error = FakeTransport::kErrorTimeout;
    gauge.AckRequest.Set(1);
    const int sends_before = server.sends;
    EXPECT_TRUE(LinkPollerPass(gauge, guarded));
    EXPECT_EQ(server.sends - sends_before, c.failing_sends > 0 ? LinkSendTries : 1);
    EXPECT_EQ(gauge.LinkFlag.Get(), 0);
    EXPECT_TRUE(server.NothingHeld());
    EXPECT_EQ(gauge.LightsWord.Get(), 0x0020);
    EXPECT_EQ(gauge.ButtonCode.Get(), 0);  // taken back: nothing is taken while the link is down
    EXPECT_EQ(gauge.AckRequest.Get(), 0);  // not repeated on the next link

    // Down: the poller's passes send nothing; the connector opens a fresh area.
    server.answer = 1;
    const int sends_down = server.sends;
    EXPECT_TRUE(LinkPollerPass(gauge, guarded));
    EXPECT_EQ(server.sends, sends_down);
    ASSERT_TRUE(LinkConnectorPass(gauge, guarded));
    EXPECT_EQ(gauge.LinkFlag.Get(), 1);
    EXPECT_EQ(server.area_names_created.back(), "FsasmLib:IPC:1F4:2");
  }
}

// A server whose walk ends before the last record still answers 1: the exchange succeeds, but
// a read it never reached was not delivered, and its field keeps what the last exchange gave.
TEST_F(LinkPassTest, ReadTheServerDidNotReachKeepsItsPreviousValue) {
  // Where each record of the batch starts: the 18-byte lights read, then the button read.
  constexpr std::size_t kLightsRecord = 0;
  constexpr std::size_t kButtonRecord = 18;
  const struct {
    const char* name;
    std::size_t walk_ends_at;
    std::uint32_t kind_there;
    bool lights_delivered;
  } cases[] = {
      {"end marker in place of the lights read", kLightsRecord, 0, false},
      {"unknown kind in place of the lights read", kLightsRecord, 7, false},
      {"end marker in place of the button read", kButtonRecord, 0, true},
      {"unknown kind in place of the button read", kButtonRecord, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport server;
    GuardedLink guarded{server};
    GaugeState gauge;
    ASSERT_NO_FATAL_FAILURE(OpenAndDeliver(server, guarded, gauge, 3));
    ASSERT_EQ(gauge.LightsWord.Get(), 0x0020);
    ASSERT_EQ(gauge.ButtonCode.Get(), 3);

    server.space.SetWord16(LightsOffset, 0x1001);
    server.space.SetByte(kPushOffset, 4);
    server.tamper = [&c](std::span<std::byte> area) {
      StoreWord32(area, c.walk_ends_at, c.kind_there);
    };
    EXPECT_TRUE(LinkPollerPass(gauge, guarded));
    EXPECT_EQ(gauge.LinkFlag.Get(), 1);
    EXPECT_EQ(gauge.LightsWord.Get(), c.lights_delivered ? 0x1001 : 0x0020);
    EXPECT_EQ(gauge.ButtonCode.Get(), 3);
  }
}

// A link that fails while a press is on its way: nothing is taken while it is down (the latch
// opens all the same), and when it comes back a code that was carried out and is still in the
// byte is acknowledged, not carried out again, while one never taken is offered again.
TEST(LinkPass, NoCodeIsTakenWhileTheLinkIsDownAndACodeCarriedOutIsAcknowledgedWhenItComesBack) {
  enum class Take { Never, BeforeTheFailure, DuringTheFailingExchange };
  const struct {
    const char* name;
    Take take;
    bool nine_failed_sends;  // otherwise the server handles the batch and answers 0
    std::uint8_t byte_on_return;
    int writes_on_return;
  } cases[] = {
      {"offered, not taken", Take::Never, true, ButtonDate, 1},
      {"taken, its 0 never reached the server", Take::BeforeTheFailure, true, ButtonDate, 1},
      {"taken, its 0 written but answered 0", Take::BeforeTheFailure, false, 0, 0},
      {"taken during the exchange that failed", Take::DuringTheFailingExchange, false, ButtonDate,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.OpenOrDie());
    rig.fake.space.SetByte(kPushOffset, ButtonDate);
    ASSERT_NO_FATAL_FAILURE(rig.Poll());
    ASSERT_EQ(rig.state.ButtonCode.Get(), ButtonDate);
    if (c.take == Take::BeforeTheFailure) rig.Step();
    if (c.take == Take::DuringTheFailingExchange) {
      rig.fake.tamper = [&rig](std::span<std::byte>) { rig.Step(); };
    }
    if (c.nine_failed_sends) {
      rig.fake.failing_sends = LinkSendTries;
    } else {
      rig.fake.answer = 0;
    }
    ASSERT_NO_FATAL_FAILURE(rig.Poll());
    ASSERT_EQ(rig.state.LinkFlag.Get(), 0);
    rig.fake.tamper = nullptr;
    rig.fake.answer = 1;
    const std::uint8_t mode_before_down = rig.state.DisplayMode.Get();

    // Down (the simulator gone a while): the latch opens every second, and nothing is there to
    // take.
    EXPECT_EQ(rig.state.ButtonCode.Get(), 0);
    rig.fake.windows.clear();
    for (int second = 0; second < 3; ++second) {
      ASSERT_NO_FATAL_FAILURE(rig.Poll());  // finds the flag clear: does nothing
      ASSERT_TRUE(LinkConnectorPass(rig.state, rig.link));
      ASSERT_EQ(rig.state.LinkFlag.Get(), 0);
      rig.Step();
    }
    EXPECT_EQ(rig.state.DisplayMode.Get(), mode_before_down);

    // Back: the byte as the failure left it.
    rig.fake.windows = {"UIPCMAIN"};
    ASSERT_TRUE(LinkConnectorPass(rig.state, rig.link));
    ASSERT_EQ(rig.state.LinkFlag.Get(), 1);
    ASSERT_EQ(rig.Byte(), c.byte_on_return);
    rig.fake.batches.clear();
    for (int pass = 0; pass < 4; ++pass) {
      ASSERT_NO_FATAL_FAILURE(rig.Poll());
      rig.Step(true);
    }
    EXPECT_EQ(rig.state.DisplayMode.Get(), ModeDate) << "DATE carried out once in all";
    EXPECT_EQ(WritesIn(rig.fake.batches, kPushOffset), c.writes_on_return);
    EXPECT_EQ(rig.Byte(), 0);
    EXPECT_EQ(rig.state.ButtonCode.Get(), 0);
  }
}

// The 0 erases only the code the clock carried out. A code pressed meanwhile is carried out once
// the latch opens, and never erased unseen; only one that came between the read before the
// acknowledging exchange and that exchange is erased (and known to be) before it is carried out.
TEST(LinkPass, ACodePressedBeforeTheAcknowledgementIsCarriedOutNotLost) {
  enum class When { BetweenTheReadAndTheZero, WhileTheLinkWasDown, InPlaceOfACodeCarriedOut };
  const struct {
    const char* name;
    When when;
    std::uint8_t byte_behind_the_latch;
  } cases[] = {
      // The exchange before the acknowledging one found DATE; ET came after it: the 0 erases ET
      // and the read in front of it tells the clock so.
      {"between the exchange that found the code and the acknowledging one",
       When::BetweenTheReadAndTheZero, 0},
      // DATE was offered, the link failed, and while it was down the writer replaced DATE by ET.
      {"while the link was down, in place of the code offered", When::WhileTheLinkWasDown,
       ButtonEt},
      // DATE was carried out, its 0 lost with the link, and the writer replaced it by ET.
      {"while the link was down, in place of the code carried out", When::InPlaceOfACodeCarriedOut,
       ButtonEt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PassRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.OpenOrDie());
    rig.fake.space.SetByte(kPushOffset, ButtonDate);
    ASSERT_NO_FATAL_FAILURE(rig.Poll());
    std::uint8_t mode_expected = ModeTime;
    if (c.when == When::BetweenTheReadAndTheZero) {
      rig.Step();
      mode_expected = ModeDate;
      rig.fake.space.SetByte(kPushOffset, ButtonEt);
      ASSERT_NO_FATAL_FAILURE(rig.Poll());  // the acknowledging exchange
    } else {
      if (c.when == When::InPlaceOfACodeCarriedOut) {
        rig.Step();
        mode_expected = ModeDate;
        rig.fake.failing_sends = LinkSendTries;  // the acknowledging exchange never gets there
      } else {
        rig.state.ButtonLatch.Set(1);
        rig.fake.answer = 0;
      }
      ASSERT_NO_FATAL_FAILURE(rig.Poll());
      ASSERT_EQ(rig.state.LinkFlag.Get(), 0);
      rig.fake.answer = 1;
      rig.Step(true);  // the latch opens while the link is down
      rig.fake.space.SetByte(kPushOffset, ButtonEt);
      rig.state.ButtonLatch.Set(1);
      ASSERT_TRUE(LinkConnectorPass(rig.state, rig.link));  // back
      rig.state.ButtonLatch.Set(1);  // closed again before the next exchanges
      ASSERT_NO_FATAL_FAILURE(rig.Poll());
    }
    // Behind the closed latch for a while.
    for (int pass = 0; pass < 3; ++pass) {
      ASSERT_NO_FATAL_FAILURE(rig.Poll());
      rig.Step();
    }
    EXPECT_EQ(rig.state.EtState.Get(), EtIdle);
    EXPECT_EQ(rig.state.ButtonCode.Get(), ButtonEt);
    EXPECT_EQ(rig.Byte(), c.byte_behind_the_latch);
    rig.Step(true);
    EXPECT_EQ(rig.state.EtState.Get(), EtRunning);
    for (int pass = 0; pass < 3; ++pass) {
      ASSERT_NO_FATAL_FAILURE(rig.Poll());
      rig.Step(true);
    }
    EXPECT_EQ(rig.state.EtState.Get(), EtRunning) << "ET carried out once";
    EXPECT_EQ(rig.state.DisplayMode.Get(), mode_expected);
    EXPECT_EQ(rig.Byte(), 0);
    EXPECT_EQ(WritesIn(rig.fake.batches, kPushOffset), 1);
  }
}

TEST_F(LinkPassTest, ClosedForGoodNeitherPassTouchesTheLinkAgain) {
  OpenOrDie();
  ASSERT_TRUE(CloseLinkForGood(state, link, Milliseconds(0)));
  EXPECT_TRUE(fake.NothingHeld());
  EXPECT_EQ(state.LinkFlag.Get(), 0);

  EXPECT_FALSE(LinkConnectorPass(state, link));
  state.LinkFlag.Set(1);  // as a poller that tested the flag before the close would see it
  EXPECT_FALSE(LinkPollerPass(state, link));
  EXPECT_EQ(fake.sends, 0);
  EXPECT_EQ(fake.area_names_created.size(), 1u);
}

// ---- The workers on their threads.

// A fake server that can hold the next send until the test lets it go, as one that never
// answers holds LinkProcess for its nine sends.
class GatedTransport final : public FakeTransport {
 public:
  void CloseGate() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void OpenGate() {
    {
      std::lock_guard lock(mutex_);
      closed_ = false;
    }
    changed_.notify_all();
  }
  // Whether a send is waiting at the closed gate, within the limit.
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kLimit, [&] { return held_; });
  }

  SendOutcome SendToServer(ServerWindowRef window, std::uint32_t message, std::uint16_t atom,
                           std::uint32_t timeout_ms) override {
    {
      std::unique_lock lock(mutex_);
      held_ = closed_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !closed_; });
      held_ = false;
    }
    return FakeTransport::SendToServer(window, message, atom, timeout_ms);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  bool held_ = false;
};

// Runs a main-thread call with a bound, so a call that waits for time to pass (which never
// passes here unless advanced) fails the test instead of hanging it.
template <typename Call>
bool ReturnsWithoutTimePassing(Call call) {
  auto done = std::async(std::launch::async, call);
  return done.wait_for(kLimit) == std::future_status::ready;
}

class LinkWorkersTest : public ::testing::Test {
 protected:
  void SetUp() override { state.PushOffset.Set(kPushOffset); }
  void TearDown() override { fake.OpenGate(); }

  // LinkConnector's first pass opens the link; LinkPoller is started as the frame loop would.
  void BringUp() {
    workers.StartConnector();
    ASSERT_TRUE(time.WaitForSleepers(1));
    ASSERT_EQ(state.LinkFlag.Get(), 1);
    workers.StartPoller();
    ASSERT_TRUE(time.WaitForSleepers(2));
  }

  ManualTimeSource time;
  GatedTransport fake;
  GaugeState state;
  FrameWake frame_wake;
  LinkWorkers workers{state, time, frame_wake, fake};
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};

  // The frame loop's push-button step, the latch first opened by LinkConnector when asked.
  void Step(bool open_latch = false) {
    if (open_latch) state.ButtonLatch.Set(0);
    PushButtonStep(state, chronograph, elapsed);
  }
};

TEST_F(LinkWorkersTest, ConnectorClearsTheLatchEverySecondWithTheLinkDownOrUp) {
  fake.windows.clear();
  workers.StartConnector();
  ASSERT_TRUE(time.WaitForSleepers(1));
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  state.ButtonLatch.Set(1);
  ASSERT_TRUE(time.AdvanceAndSettle(Milliseconds(999), 1));
  EXPECT_EQ(state.ButtonLatch.Get(), 1);
  ASSERT_TRUE(time.AdvanceAndSettle(Milliseconds(1), 1));
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.LinkFlag.Get(), 0);

  fake.windows = {"UIPCMAIN"};  // the simulator starts
  state.ButtonLatch.Set(1);
  ASSERT_TRUE(time.AdvanceAndSettle(ConnectorPeriod, 1));
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  state.ButtonLatch.Set(1);
  ASSERT_TRUE(time.AdvanceAndSettle(ConnectorPeriod, 1));
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(fake.area_names_created.size(), 1u);
}

// The poller's pauses as the clock runs them.
constexpr Milliseconds kRest = ClockPollerPauses.rest_ms;
constexpr Milliseconds kPending = ClockPollerPauses.pending_ms;

// Advances the time source a millisecond at a time, letting `sleepers` workers settle after
// each step, until `done` holds. How much time that took, or nothing within `limit`.
std::optional<Milliseconds> TimeUntil(ManualTimeSource& time, std::size_t sleepers,
                                      const std::function<bool()>& done,
                                      Milliseconds limit = Milliseconds(2000)) {
  for (Milliseconds passed{0}; passed <= limit; passed += Milliseconds(1)) {
    if (done()) return passed;
    if (!time.AdvanceAndSettle(Milliseconds(1), sleepers)) return {};
  }
  return {};
}

// Exchanges in a second of the time source, counted at the recording server. A code the frame
// loop never takes (no frame loop runs here, as behind a closed latch) must not keep the pending
// pace for long.
TEST(PollerCadenceTest, ExchangesInASecond) {
  const struct {
    const char* name;
    PollerPauses pauses;
    std::uint8_t code_in_byte;
    std::size_t least, most;
  } cases[] = {
      {"at rest", ClockPollerPauses, 0, 45, 55},
      {"a code waiting behind a closed latch", ClockPollerPauses, ButtonDate, 45, 110},
      {"the every-millisecond cadence benchmarks compare with", EveryMillisecondPauses, 0, 1000,
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualTimeSource time;
    FakeTransport fake;
    GaugeState state;
    state.PushOffset.Set(kPushOffset);
    fake.space.SetByte(kPushOffset, c.code_in_byte);
    FrameWake frame_wake;
    LinkWorkers workers(state, time, frame_wake, fake, c.pauses);
    workers.StartConnector();
    ASSERT_TRUE(time.WaitForSleepers(1));
    workers.StartPoller();
    ASSERT_TRUE(time.WaitForSleepers(2));
    const std::size_t before = fake.batches.size();
    ASSERT_TRUE(time.AdvanceBy(Milliseconds(1000), Milliseconds(1), 2));
    const std::size_t exchanges = fake.batches.size() - before;
    EXPECT_GE(exchanges, c.least);
    EXPECT_LE(exchanges, c.most);
    EXPECT_EQ(state.ButtonCode.Get(), c.code_in_byte);
  }
}

// The frame loop is woken by the pass that delivers a new code, so it takes the code at once;
// never for 0, nor again for a code it was already woken for. No frame loop runs here: each wake
// waits in the wake object and is taken after the step.
TEST_F(LinkWorkersTest, FrameLoopWokenByEachNewlyDeliveredCode) {
  const struct {
    const char* name;
    std::uint8_t code_in_byte;
    bool woken;
  } steps[] = {
      {"at rest", 0, false},
      {"a press", ButtonDate, true},
      {"the same code, pass after pass", ButtonDate, false},
      {"another code", ButtonChr, true},
      {"the byte back at 0", 0, false},
      {"the code before pressed again", ButtonChr, true},
  };
  BringUp();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    fake.space.SetByte(kPushOffset, step.code_in_byte);
    ASSERT_TRUE(TimeUntil(time, 2, [&] { return state.ButtonCode.Get() == step.code_in_byte; }));
    ASSERT_TRUE(time.AdvanceBy(Milliseconds(100), Milliseconds(1), 2));  // passes go on
    EXPECT_EQ(frame_wake.SleepFor(Milliseconds(0)), step.woken);
  }
}

TEST_F(LinkWorkersTest, LightsWordFollowedWithinARestPause) {
  BringUp();
  fake.space.SetWord16(LightsOffset, 0x0020);
  const auto took = TimeUntil(time, 2, [&] { return state.LightsWord.Get() == 0x0020; });
  ASSERT_TRUE(took);
  EXPECT_LE(*took, kRest);
}

// A code written into the simulator is delivered within a rest pause; once the frame loop has
// taken it, the acknowledgement is written within a pending pause while the code is fresh, and
// within a rest pause after a wait behind the latch; exactly one write either way, the command
// carried out once even with the latch opening at every frame pass until the 0 is written, and
// the poller is back at its rest pace afterwards.
TEST_F(LinkWorkersTest, AcknowledgementFollowsATakeWithinItsBound) {
  const struct {
    const char* name;
    Milliseconds taken_after;  // from the delivery of the code
    bool taken_during_exchange;
    Milliseconds bound;  // from the take to the byte's 0
  } cases[] = {
      {"taken at the next frame-loop pass", Milliseconds(10), false, kPending},
      {"taken at once", Milliseconds(0), false, kPending},
      {"taken once the latch opened", Milliseconds(600), false, kRest},
      {"taken while an exchange is under way, once the latch opened", Milliseconds(600), true,
       kPending},
  };
  BringUp();
  int acknowledgements = 0;
  std::uint8_t mode = ModeTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.space.SetByte(kPushOffset, ButtonDate);
    const auto delivered = TimeUntil(time, 2, [&] { return state.ButtonCode.Get() == ButtonDate; });
    ASSERT_TRUE(delivered);
    EXPECT_LE(*delivered, kRest);
    ASSERT_TRUE(time.AdvanceBy(c.taken_after, Milliseconds(1), 2));

    // The frame loop takes the code, here or inside the next exchange (after the pass has
    // looked for a take).
    if (c.taken_during_exchange) {
      bool taken = false;
      fake.tamper = [&](std::span<std::byte>) {
        if (!taken) Step(true);
        taken = true;
      };
      ASSERT_TRUE(TimeUntil(time, 2, [&] { return taken; }));
      fake.tamper = nullptr;
    } else {
      Step(true);
    }
    mode = mode == ModeTime ? ModeDate : ModeTime;
    EXPECT_EQ(state.DisplayMode.Get(), mode);
    const auto acknowledged = TimeUntil(time, 2, [&] {
      Step(true);  // the latch opening at every frame pass meanwhile
      return fake.space.Byte(kPushOffset) == 0;
    });
    ASSERT_TRUE(acknowledged);
    EXPECT_LE(*acknowledged, c.bound);
    EXPECT_EQ(state.DisplayMode.Get(), mode) << "carried out again";
    EXPECT_EQ(WritesIn(fake.batches, kPushOffset), ++acknowledgements);
    const auto cleared = TimeUntil(time, 2, [&] { return state.ButtonCode.Get() == 0; });
    ASSERT_TRUE(cleared);
    EXPECT_LE(*cleared, kRest);

    // Settled: nothing pending, the rest pace again.
    ASSERT_TRUE(time.AdvanceBy(Milliseconds(100), Milliseconds(1), 2));
    const std::size_t before = fake.batches.size();
    ASSERT_TRUE(time.AdvanceBy(Milliseconds(200), Milliseconds(1), 2));
    EXPECT_LE(fake.batches.size() - before, 200 / kRest.count());
    EXPECT_EQ(WritesIn(fake.batches, kPushOffset), acknowledgements);
  }
}

TEST_F(LinkWorkersTest, RoadOfOnePress) {
  state.PushOffset.Set(0x9000);
  state.ChronoLamp.Set(LampDark);
  state.EtLamp.Set(LampDark);
  BringUp();

  fake.space.SetByte(0x9000, ButtonChr);  // the pilot presses CHR
  ASSERT_TRUE(TimeUntil(time, 2, [&] { return state.ButtonCode.Get() == ButtonChr; }));

  PushButtonStep(state, chronograph, elapsed);  // the frame loop takes it
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  EXPECT_EQ(state.AckRequest.Get(), 1);
  EXPECT_EQ(state.ButtonLatch.Get(), 1);
  ASSERT_TRUE(time.WaitForSleepers(3));  // ChronoTicker too

  EXPECT_EQ(state.ButtonCode.Get(), 0);

  ASSERT_TRUE(time.AdvanceAndSettle(kPending, 3));  // the acknowledging exchange
  EXPECT_EQ(fake.space.Byte(0x9000), 0);
  EXPECT_EQ(state.AckRequest.Get(), 0);
  PushButtonStep(state, chronograph, elapsed);
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  ASSERT_TRUE(time.AdvanceAndSettle(kPending, 3));
  EXPECT_EQ(state.ButtonCode.Get(), 0);
  EXPECT_EQ(WritesIn(fake.batches, 0x9000), 1);

  fake.space.SetByte(0x9000, ButtonChr);  // pressed again at once
  ASSERT_TRUE(TimeUntil(time, 3, [&] { return state.ButtonCode.Get() == ButtonChr; }));
  PushButtonStep(state, chronograph, elapsed);
  EXPECT_EQ(state.ChronoState.Get(), ChronoRunning);
  EXPECT_EQ(state.AckRequest.Get(), 0);
  // The connector's next pass, a second after its first, opens the latch.
  const auto opened = TimeUntil(time, 3, [&] { return state.ButtonLatch.Get() == 0; });
  ASSERT_TRUE(opened);
  EXPECT_EQ(time.Now().time_since_epoch(), ConnectorPeriod);
  PushButtonStep(state, chronograph, elapsed);
  EXPECT_EQ(state.ChronoState.Get(), ChronoStopped);
  ASSERT_TRUE(TimeUntil(time, 2, [&] { return WritesIn(fake.batches, 0x9000) == 2; }));
}

TEST_F(LinkWorkersTest, HungExchangeHoldsTheLockSoTheLatchWaitsAndTheLinkReopensAfter) {
  BringUp();
  fake.failing_sends = LinkSendTries;  // a server that never answers
  fake.send_error = FakeTransport::kErrorTimeout;
  fake.CloseGate();
  const int sends_before = fake.sends;
  time.Advance(kRest);
  ASSERT_TRUE(fake.WaitUntilHeld());  // LinkPoller is inside its exchange, holding the lock

  state.ButtonLatch.Set(1);
  time.Advance(ConnectorPeriod);  // LinkConnector's pass is due and waits for the lock
  ASSERT_TRUE(time.WaitForSleepers(0));
  EXPECT_EQ(state.ButtonLatch.Get(), 1);
  EXPECT_EQ(state.LinkFlag.Get(), 1);

  fake.OpenGate();
  ASSERT_TRUE(time.WaitForSleepers(2));
  // The pass that waited found the link closed and the flag clear, so the close and the
  // clearing came in one locked section; it cleared the latch and opened a fresh area.
  EXPECT_EQ(state.ButtonLatch.Get(), 0);
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  EXPECT_EQ(fake.area_names_created,
            (std::vector<std::string>{"FsasmLib:IPC:1F4:1", "FsasmLib:IPC:1F4:2"}));
  EXPECT_EQ(fake.MappingsHeld(), 1u);
  // Nine sends for the failed exchange, one for the healthy open after it.
  EXPECT_EQ(fake.sends - sends_before, LinkSendTries + 1);
}

TEST_F(LinkWorkersTest, StopPollerAfterAFailedExchangeReturnsWithoutWaiting) {
  BringUp();
  fake.answer = 0;
  ASSERT_TRUE(time.AdvanceAndSettle(kRest, 2));
  ASSERT_EQ(state.LinkFlag.Get(), 0);
  ASSERT_TRUE(workers.PollerAlive());
  EXPECT_TRUE(ReturnsWithoutTimePassing([&] { workers.StopPoller(); }));
  EXPECT_FALSE(workers.PollerAlive());

  fake.answer = 1;  // the lock was left free: the next connector pass opens again
  ASSERT_TRUE(time.AdvanceAndSettle(ConnectorPeriod, 1));
  EXPECT_EQ(state.LinkFlag.Get(), 1);
  workers.StartPoller();
  ASSERT_TRUE(time.AdvanceAndSettle(kRest, 2));
  EXPECT_EQ(state.LinkFlag.Get(), 1);
}

TEST_F(LinkWorkersTest, CloseIfIdleClosesTheLinkAndNoWorkerTouchesItAgain) {
  BringUp();
  EXPECT_TRUE(ReturnsWithoutTimePassing([&] { workers.CloseIfIdle(); }));
  ASSERT_TRUE(time.WaitForSleepers(0));
  EXPECT_TRUE(fake.NothingHeld());
  EXPECT_EQ(state.LinkFlag.Get(), 0);
  const int sends = fake.sends;
  time.Advance(2 * ConnectorPeriod);
  EXPECT_FALSE(workers.PollerAlive());
  EXPECT_EQ(fake.sends, sends);
  EXPECT_EQ(fake.area_names_created.size(), 1u);
}

TEST_F(LinkWorkersTest, CloseIfIdleDoesNotWaitForAWorkerStuckInAnExchange) {
  BringUp();
  fake.CloseGate();
  time.Advance(kRest);
  ASSERT_TRUE(fake.WaitUntilHeld());
  EXPECT_TRUE(ReturnsWithoutTimePassing([&] { workers.CloseIfIdle(); }));
  EXPECT_EQ(fake.MappingsHeld(), 1u);  // left open: the stuck worker holds it
  fake.OpenGate();
}

}  // namespace
}  // namespace vestrano
