// The running clock with SimTime = 1 against simpeer: the readouts, read off the screen, show the
// simulator's local time, its zulu time with Utc = 1, its day, month and year in DATE mode, and
// the computer's time again while the link is down; without SimTime the computer's time, as
// before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "tests/faults/clock_readouts.h"
#include "tests/faults/running_clock.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::LowerReadout;
using testing::PeerProcess;
using testing::UpperReadout;

constexpr const char* kPushOffset = "0x66C0";
constexpr auto kLimit = 20s;  // generous: the machines running this are shared and slow

// "hhmm" of the computer's local time now.
std::string ComputerTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d", local.tm_hour, local.tm_min);
  return text;
}

// A simulator time whose hours differ from the computer's by seven, so that neither can be taken
// for the other: "YYYY-MM-DD HH:MM:SS" on 29 February 2024, and its local and zulu "hhmm" with
// the simulator two hours ahead of zulu.
struct SimMoment {
  std::string command;
  std::string local;
  std::string zulu;
};
SimMoment FarFromTheComputer() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int hour = (local.tm_hour + 7) % 24;
  const int minute = local.tm_min;
  char command[64], local_text[8], zulu_text[8];
  std::snprintf(command, sizeof command, "simtime 2024-02-29 %02d:%02d:00 -120", hour, minute);
  std::snprintf(local_text, sizeof local_text, "%02d%02d", hour, minute);
  std::snprintf(zulu_text, sizeof zulu_text, "%02d%02d", (hour + 22) % 24, minute);
  return {command, local_text, zulu_text};
}

class SimTimeProgramTest : public testing::RunningClockTest {
 protected:
  void TearDown() override {
    clock_.reset();
    window_.reset();
    peer_.reset();
    RunningClockTest::TearDown();
  }

  // simpeer on the push-button offset, then the clock with `keys` under "[system]".
  void Start(const std::string& keys) {
    std::ofstream(work_directory_ / "Korbelin.ini", std::ios::binary)
        << "[system]\r\nPosWindowX = 100\r\nPosWindowY = 80\r\nOffsetPush = $66C0\r\n"
        << keys;
    peer_ = PeerProcess::StartReady(SIMPEER_PATH, {"--script", "--push-offset", kPushOffset});
    ASSERT_NE(peer_, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_TRUE(testing::WaitFor([&] { return !LinkLampLit(); }, kLimit, 20ms))
        << "the link does not come up";
  }

  // Whether `read` gives `expected()` within the limit; `expected` is asked again at each look,
  // so that the computer's time may turn a minute meanwhile.
  ::testing::AssertionResult Shows(const std::function<std::string()>& read,
                                   const std::function<std::string()>& expected) {
    std::string seen;
    if (testing::WaitFor([&] { return (seen = read()) == expected(); }, kLimit, 50ms))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "shows \"" << seen << "\", not \"" << expected() << "\"";
  }
  // The upper readout, as `expected()` if it reads so (the hand hides part of its third cell),
  // and the lower one.
  std::string Upper(const std::function<std::string()>& expected) {
    const std::string text = expected();
    return testing::UpperReadoutReads(*window_, text) ? text : UpperReadout(*window_);
  }
  ::testing::AssertionResult UpperShows(const std::string& text) {
    const auto expected = [&] { return text; };
    return Shows([&] { return Upper(expected); }, expected);
  }
  ::testing::AssertionResult DateShows(const std::string& upper, const std::string& lower) {
    return Shows([&] { return Upper([&] { return upper; }) + LowerReadout(*window_); },
                 [&] { return upper + lower; });
  }
  ::testing::AssertionResult UpperShowsComputerTime() {
    return Shows([&] { return Upper(ComputerTime); }, ComputerTime);
  }

  // The DATE button pressed in the simulator, and its acknowledgement awaited.
  void PressDate() {
    peer_->Ask("press 2");
    ASSERT_TRUE(testing::WaitFor(
        [&] { return peer_->Ask(std::string("read ") + kPushOffset + " 1") == "00"; }, kLimit,
        20ms));
  }

  void ComputersTimeAfterExchanges() {
    ASSERT_EQ(peer_->Ask(FarFromTheComputer().command), "ok");
    ASSERT_NO_FATAL_FAILURE(PressDate());
    ASSERT_NO_FATAL_FAILURE(PressDate());
    EXPECT_TRUE(UpperShowsComputerTime());
  }

  std::unique_ptr<PeerProcess> peer_;
};

TEST_F(SimTimeProgramTest, TimeAndDateAreTheSimulatorsLocalOnes) {
  ASSERT_NO_FATAL_FAILURE(Start("SimTime = 1\r\n"));
  const SimMoment sim = FarFromTheComputer();
  ASSERT_EQ(peer_->Ask(sim.command), "ok");
  EXPECT_TRUE(UpperShows(sim.local));
  ASSERT_NO_FATAL_FAILURE(PressDate());
  EXPECT_TRUE(DateShows("2902", "2024"));  // day 60 of a leap year
  ASSERT_EQ(peer_->Ask("simtime 2023-03-01 12:00:00 0"), "ok");
  EXPECT_TRUE(DateShows("0103", "2023"));  // day 60 of a common year
  ASSERT_NO_FATAL_FAILURE(PressDate());
  EXPECT_TRUE(UpperShows("1200"));
}

TEST_F(SimTimeProgramTest, UtcOneShowsTheSimulatorsZuluTimeAndItsDay) {
  ASSERT_NO_FATAL_FAILURE(Start("SimTime = 1\r\nUtc = 1\r\n"));
  const SimMoment sim = FarFromTheComputer();
  ASSERT_EQ(peer_->Ask(sim.command), "ok");
  EXPECT_TRUE(UpperShows(sim.zulu));
  ASSERT_NO_FATAL_FAILURE(PressDate());
  EXPECT_TRUE(DateShows("2902", "2024"));
}

TEST_F(SimTimeProgramTest, ComputersTimeWhileTheLinkIsDownOrTheValuesImplausible) {
  ASSERT_NO_FATAL_FAILURE(Start("SimTime = 1\r\n"));
  const SimMoment sim = FarFromTheComputer();
  ASSERT_EQ(peer_->Ask(sim.command), "ok");
  ASSERT_TRUE(UpperShows(sim.local));

  ASSERT_EQ(peer_->Ask("answer 0"), "ok");  // every exchange and every open fails
  ASSERT_TRUE(testing::WaitFor([&] { return LinkLampLit(); }, kLimit, 20ms));
  EXPECT_TRUE(UpperShowsComputerTime());
  ASSERT_EQ(peer_->Ask("answer 1"), "ok");
  ASSERT_TRUE(testing::WaitFor([&] { return !LinkLampLit(); }, kLimit, 20ms));
  EXPECT_TRUE(UpperShows(sim.local));

  // Hour 24 at 0x0238: no calendar has it.
  ASSERT_EQ(peer_->Ask("simtime hold"), "ok");
  ASSERT_EQ(peer_->Ask("write 0x0238 18"), "ok");
  EXPECT_TRUE(UpperShowsComputerTime());
}

// Without the key, or with it at 0, the clock shows the computer's time as it always did, also
// after exchanges that followed the simulator's time being set (two presses taken and
// acknowledged).
TEST_F(SimTimeProgramTest, WithoutTheKeyTheComputersTimeShows) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_NO_FATAL_FAILURE(ComputersTimeAfterExchanges());
}

TEST_F(SimTimeProgramTest, WithSimTimeZeroTheComputersTimeShows) {
  ASSERT_NO_FATAL_FAILURE(Start("SimTime = 0\r\n"));
  ASSERT_NO_FATAL_FAILURE(ComputersTimeAfterExchanges());
}

}  // namespace
}  // namespace vestrano
