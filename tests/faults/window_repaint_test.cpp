// The running clock at rest presents no new frame while its picture stays the same, yet its
// window never stays without the dial for more than about a second: covered by another window
// and uncovered, minimised and restored, or painted over, it shows the dial again. Watched from
// outside, as another X client: a marker painted over the red link-down lamp (no simulator)
// and the lamp's own pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "tests/faults/running_clock.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::kStartLimit;

// About a second: the safety net presents a picture a second old; exposures are answered at
// the next pass. The rest is slack for a shared machine.
constexpr auto kBackLimit = 1500ms;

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
};

TEST_F(WindowRepaintTest, DialComesBackWithinASecondWhateverHidItAtRest) {
  HideTheDial();
  EXPECT_TRUE(WaitFor([&] { return DialShown(); }, kBackLimit)) << "painted over";

  HideTheDial();
  window_->Cover(200ms);
  EXPECT_TRUE(WaitFor([&] { return DialShown(); }, kBackLimit)) << "covered and uncovered";

  ASSERT_TRUE(window_->Minimise(5s)) << "the window manager did not minimise the window";
  ASSERT_TRUE(window_->Restore(5s)) << "the window manager did not restore the window";
  EXPECT_TRUE(WaitFor([&] { return DialShown(); }, kBackLimit)) << "minimised and restored";
}

}  // namespace
}  // namespace vestrano
