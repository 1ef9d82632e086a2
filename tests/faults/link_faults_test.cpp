// The running clock against a simulator peer that fails in every way the link can meet, and the
// clock itself killed with its link open. Each test starts the real program in an empty
// directory holding a settings file, with simpeer on the push-button offset that file names, and
// watches it from outside: the red link lamp and the backlight in the window's pixels, a marker
// painted over the window that the next frame must cover (the clock keeps drawing), simpeer's
// push-button byte going back to 0 (a press taken and acknowledged, which needs LinkPoller and
// the frame loop, and a second one, which needs LinkConnector to have reopened the latch under
// LinkMutex), the number of the program's threads (no worker runs twice), and at the end a
// normal close: exit code 0, the settings rewritten whole, no shared area left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "settings/settings_text.h"
#include "tests/faults/running_clock.h"

namespace vestrano {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ClockWindow;
using testing::PeerProcess;
using testing::Rgb8;

constexpr const char* kSettings =
    "[system]\r\nlight = 1\r\nPosWindowX = 100\r\nPosWindowY = 80\r\nOffsetPush = $66C0\r\n";
constexpr const char* kPushOffset = "0x66C0";
constexpr auto kLimit = 20s;  // generous: the machines running this are shared and slow

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kLimit) {
  return testing::WaitFor(condition, limit, 20ms);
}

// Whether a shared area named for this process exists ("FsasmLib:IPC:<pid in hex>:<n>").
bool AreaOfProcessExists(int pid) {
  std::ostringstream prefix;
  prefix << "FsasmLib:IPC:" << std::uppercase << std::hex << pid << ":";
  for (const auto& entry : fs::directory_iterator("/dev/shm")) {
    if (entry.path().filename().string().rfind(prefix.str(), 0) == 0) return true;
  }
  return false;
}

int ThreadCount(int pid) {
  int count = 0;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != fs::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

class LinkFaultsTest : public testing::RunningClockTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RunningClockTest::SetUp());
    if (IsSkipped()) return;
    std::ofstream(work_directory_ / "Korbelin.ini", std::ios::binary) << kSettings;
  }

  void TearDown() override {
    clock_.reset();
    window_.reset();
    peer_.reset();
    RunningClockTest::TearDown();
  }

  std::unique_ptr<PeerProcess> StartPeer(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--script", "--push-offset", kPushOffset};
    args.insert(args.end(), extra.begin(), extra.end());
    return PeerProcess::StartReady(SIMPEER_PATH, args, 10s);
  }

  // The program, started in the work directory as a user would start it from there.
  void StartClock() {
    ASSERT_NO_FATAL_FAILURE(RunningClockTest::StartClock());
    clock_pid_ = window_->ProcessId();
    ASSERT_GT(clock_pid_, 0);
  }

  // The orange backlight over the dial: how much warmer than blue an area of it is.
  int Warmth() {
    const Rgb8 mean = window_->Mean(280, 100, 40, 40);
    return mean.r - mean.b;
  }

  // The clock keeps presenting frames: a marker painted over the window is drawn over again.
  bool KeepsDrawing() {
    const Rgb8 marker{255, 0, 255};
    window_->Paint(0, 0, 24, 24, marker);
    return WaitFor([&] {
      const Rgb8 now = window_->Pixel(10, 10);
      return now.r != marker.r || now.g != marker.g || now.b != marker.b;
    });
  }

  // The link carries data both ways: the lights word reaches the screen, and a press is taken
  // and acknowledged, twice (the second only once LinkConnector has reopened the latch).
  ::testing::AssertionResult LinkWorks(PeerProcess& peer) {
    if (!WaitFor([&] { return !LinkLampLit(); })) {
      return ::testing::AssertionFailure() << "the link lamp stays lit";
    }
    const int dark = Warmth();
    peer.Ask("lights on");
    if (!WaitFor([&] { return Warmth() > dark + 20; })) {
      return ::testing::AssertionFailure() << "the backlight does not follow the panel lights";
    }
    peer.Ask("lights off");
    if (!WaitFor([&] { return Warmth() < dark + 10; })) {
      return ::testing::AssertionFailure() << "the backlight does not go out";
    }
    for (int press = 1; press <= 2; ++press) {
      peer.Ask("press 5");  // a code that changes nothing but is taken and acknowledged
      if (!WaitFor([&] { return peer.Ask(std::string("read ") + kPushOffset + " 1") == "00"; })) {
        return ::testing::AssertionFailure() << "press " << press << " was not acknowledged";
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::uint64_t Messages(PeerProcess& peer) {
    const auto stats = peer.Ask("stats");  // "messages N writes M"
    return stats && stats->size() > 9 ? std::strtoull(stats->c_str() + 9, nullptr, 10) : 0;
  }

  // Closes the window normally and checks what the program leaves behind.
  void CloseAndCheckLeftovers() {
    window_->RequestClose();
    EXPECT_EQ(clock_->Wait(kLimit), 0);
    const std::string text = SettingsText();
    const GaugeSettings read = ParseSettings(text);
    EXPECT_EQ(FormatSettings(read), text) << "not the five lines the clock writes";
    EXPECT_EQ(read.PushOffset, 0x66C0);
    EXPECT_EQ(read.BacklightSwitch, 1);
    EXPECT_FALSE(AreaOfProcessExists(clock_pid_)) << "shared area left behind";
  }

  std::string SettingsText() {
    std::ifstream file(work_directory_ / "Korbelin.ini", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::unique_ptr<PeerProcess> peer_;
  int clock_pid_ = 0;
};

TEST_F(LinkFaultsTest, PeerKilledMidExchangeThenBack) {
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  ASSERT_TRUE(LinkWorks(*peer_));
  const int linked_threads = ThreadCount(clock_pid_);

  peer_->Kill();  // lands in an exchange or, mostly, between two (20 ms apart at rest)
  EXPECT_TRUE(WaitFor([&] { return LinkLampLit(); }));
  EXPECT_TRUE(KeepsDrawing());
  EXPECT_TRUE(WaitFor([&] { return ThreadCount(clock_pid_) < linked_threads; }))
      << "LinkPoller still runs";

  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_LE(ThreadCount(clock_pid_), linked_threads);
  CloseAndCheckLeftovers();
}

TEST_F(LinkFaultsTest, PeerHungLongerThanTheSendTimeout) {
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  ASSERT_TRUE(LinkWorks(*peer_));
  const int linked_threads = ThreadCount(clock_pid_);

  ASSERT_EQ(peer_->Ask("hang on"), "ok");
  const auto hung_since = std::chrono::steady_clock::now();
  EXPECT_TRUE(KeepsDrawing());
  // Past one whole send timeout (2000 ms): the exchange waiting in it gives up and sends again.
  std::this_thread::sleep_until(hung_since + 3s);
  EXPECT_TRUE(KeepsDrawing());
  ASSERT_EQ(peer_->Ask("hang off"), "ok");

  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_LE(ThreadCount(clock_pid_), linked_threads);
  CloseAndCheckLeftovers();
}

TEST_F(LinkFaultsTest, PeerAnsweringZeroThenOne) {
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  ASSERT_TRUE(LinkWorks(*peer_));
  const int linked_threads = ThreadCount(clock_pid_);

  ASSERT_EQ(peer_->Ask("answer 0"), "ok");
  EXPECT_TRUE(WaitFor([&] { return LinkLampLit(); }));
  // LinkConnector keeps trying: its handshakes reach the peer and are answered 0.
  const std::uint64_t before = Messages(*peer_);
  EXPECT_TRUE(WaitFor([&] { return Messages(*peer_) >= before + 2; }));
  EXPECT_TRUE(LinkLampLit());
  EXPECT_TRUE(KeepsDrawing());

  ASSERT_EQ(peer_->Ask("answer 1"), "ok");
  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_LE(ThreadCount(clock_pid_), linked_threads);
  CloseAndCheckLeftovers();
}

TEST_F(LinkFaultsTest, HandshakeRefusedThenAGoodPeer) {
  peer_ = StartPeer({"--version", "0x19980004"});
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  // Refused again and again: a new open every second (one handshake exchange each, since the
  // peer fills both cells), the lamp lit, no LinkPoller.
  const std::uint64_t before = Messages(*peer_);
  EXPECT_TRUE(WaitFor([&] { return Messages(*peer_) >= before + 3; }));
  EXPECT_TRUE(LinkLampLit());
  EXPECT_TRUE(KeepsDrawing());
  const int unlinked_threads = ThreadCount(clock_pid_);

  EXPECT_EQ(peer_->Ask("quit"), "bye");
  EXPECT_EQ(peer_->Wait(kLimit), 0);
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_EQ(ThreadCount(clock_pid_), unlinked_threads + 1) << "one LinkPoller, no more";
  CloseAndCheckLeftovers();
}

TEST_F(LinkFaultsTest, PeerRestartedManyTimesInARow) {
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  ASSERT_TRUE(LinkWorks(*peer_));
  const int linked_threads = ThreadCount(clock_pid_);

  for (int restart = 0; restart < 12; ++restart) {
    peer_->Kill();
    peer_ = StartPeer();
    ASSERT_NE(peer_, nullptr) << "restart " << restart;
    // Let a few exchanges or opens meet this one before it goes too.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 * (restart % 5)));
  }
  EXPECT_TRUE(KeepsDrawing());
  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_LE(ThreadCount(clock_pid_), linked_threads);
  CloseAndCheckLeftovers();
}

TEST_F(LinkFaultsTest, ClockKilledMidExchangeLeavesItsSettingsAndTheNextRunSweepsItsArea) {
  peer_ = StartPeer();
  ASSERT_NE(peer_, nullptr);
  ASSERT_NO_FATAL_FAILURE(StartClock());
  ASSERT_TRUE(LinkWorks(*peer_));
  const int killed_pid = clock_pid_;
  EXPECT_TRUE(AreaOfProcessExists(killed_pid));

  clock_->Kill();
  window_.reset();
  EXPECT_EQ(SettingsText(), kSettings) << "a killed clock must not touch its settings";
  ASSERT_TRUE(WaitFor([] { return ClockWindow::Find(testing::kClockTitle, 0ms) == nullptr; }));

  ASSERT_NO_FATAL_FAILURE(StartClock());
  EXPECT_TRUE(LinkWorks(*peer_));
  EXPECT_FALSE(AreaOfProcessExists(killed_pid)) << "the dead run's area is still there";
  CloseAndCheckLeftovers();
}

}  // namespace
}  // namespace vestrano
