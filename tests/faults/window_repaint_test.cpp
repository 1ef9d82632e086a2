// The running clock at rest presents no new frame while its picture stays the same, yet its
// window never stays without the dial for more than about a second: painted over, it shows the
// dial again at the safety net's next present; covered by another window and uncovered, or
// minimised and restored, at once, well before the safety net would. Watched from outside, as
// another X client: a marker painted over the red link-down lamp (no simulator) and the lamp's
// own pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/faults/running_clock.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::kStartLimit;

// About a second: the safety net presents a picture a second old. The rest is slack for a shared
// machine.
constexpr auto kNetLimit = 1500ms;
// An exposure is answered at the next frame-loop pass. The limit lies well below the safety net:
// each case starts right after a present of the net, so its next one is a second away, and a dial
// that came back only through the net would miss it.
constexpr auto kEventLimit = 400ms;
// Each case is tried a few times, so that one that passed by a lucky moment is caught.
constexpr int kRounds = 3;

// Looked at every 10 ms, so that how soon the dial comes back is seen closely.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return testing::WaitFor(condition, limit, 10ms);
}

// No simulator is reachable: the red link-down lamp glows on the dial.
class WindowRepaintTest : public testing::RunningClockTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RunningClockTest::SetUp());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartClock());
    ASSERT_TRUE(WaitFor([&] { return DialShown(); }, kStartLimit)) << "no dial at start-up";
  }

  void TearDown() override {
    if (window_) window_->RequestClose();
    if (clock_) {
      EXPECT_EQ(clock_->Wait(kStartLimit), 0);
    }
    window_.reset();
    RunningClockTest::TearDown();
  }

  // The red link-down lamp glows at its place on the dial.
  bool DialShown() { return LinkLampLit(); }

  // A marker over the lamp, so that only a frame presented from now on shows the dial there.
  void HideTheDial() {
    window_->Paint(40, 40, 30, 30, {0, 0, 255});
    ASSERT_FALSE(DialShown());
  }

  // Painted over, the dial comes back by the safety net's present; the net's next one is then a
  // second away.
  ::testing::AssertionResult NetPresentsTheDial() {
    HideTheDial();
    if (WaitFor([&] { return DialShown(); }, kNetLimit)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "painted over, the dial was not back within " << kNetLimit.count() << " ms";
  }
};

TEST_F(WindowRepaintTest, PaintedOverTheDialComesBackWithinASecond) {
  for (int round = 0; round < kRounds; ++round) EXPECT_TRUE(NetPresentsTheDial()) << round;
}

TEST_F(WindowRepaintTest, CoveredOrMinimisedTheDialComesBackAtOnce) {
  const struct {
    const char* name;
    std::function<bool(testing::ClockWindow&)> hide;
  } cases[] = {
      {"covered and uncovered",
       [](testing::ClockWindow& window) {
         window.Cover(200ms);
         return true;
       }},
      {"minimised and restored",
       [](testing::ClockWindow& window) { return window.Minimise(5s) && window.Restore(5s); }},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << ", round " << round + 1);
      ASSERT_TRUE(NetPresentsTheDial());
      HideTheDial();
      ASSERT_TRUE(c.hide(*window_)) << "the window manager did not do it";
      EXPECT_TRUE(WaitFor([&] { return DialShown(); }, kEventLimit))
          << "not back within " << kEventLimit.count() << " ms";
    }
  }
}

}  // namespace
}  // namespace vestrano
