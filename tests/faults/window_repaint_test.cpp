// The running clock at rest presents no new frame while its picture stays the same, yet its
// window never stays without the dial for more than about a second: covered by another window
// and uncovered, minimised and restored, or painted over, it shows the dial again. Watched from
// outside, as another X client: a marker painted over the red link-down lamp (no simulator)
// and the lamp's own pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/version.h"
#include "tests/faults/clock_window.h"
#include "tests/link/peer_process.h"

namespace vestrano {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ClockWindow;
using testing::PeerProcess;
using testing::Rgb8;

const std::string kTitle = std::string("Vestrano ") + VersionText;
constexpr auto kStartLimit = 20s;
// About a second: the safety net presents a picture a second old; exposures are answered at
// the next pass. The rest is slack for a shared machine.
constexpr auto kBackLimit = 1500ms;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class WindowRepaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X display";
    }
    runtime_directory_ = testing::UsePrivateRuntimeDirectory();  // no simulator reachable
    ASSERT_FALSE(runtime_directory_.empty());
    char pattern[] = "/tmp/vestrano-repaint-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work_directory_ = pattern;
    const fs::path here = fs::current_path();
    fs::current_path(work_directory_);
    clock_ = PeerProcess::Start(VESTRANO_PATH, {});
    fs::current_path(here);
    ASSERT_NE(clock_, nullptr);
    window_ = ClockWindow::Find(kTitle, kStartLimit);
    ASSERT_NE(window_, nullptr) << "the clock's window did not show";
    ASSERT_TRUE(WaitFor([&] { return DialShown(); }, kStartLimit)) << "no dial at start-up";
  }

  void TearDown() override {
    if (window_) window_->RequestClose();
    if (clock_) {
      EXPECT_EQ(clock_->Wait(kStartLimit), 0);
    }
    window_.reset();
    clock_.reset();
    std::error_code ignored;
    fs::remove_all(work_directory_, ignored);
    if (!runtime_directory_.empty()) fs::remove_all(runtime_directory_, ignored);
  }

  // The red link-down lamp glows at its place on the dial.
  bool DialShown() {
    const Rgb8 lamp = window_->Pixel(55, 55);
    return lamp.r > 150 && lamp.g < 110 && lamp.b < 110;
  }

  // A marker over the lamp, so that only a frame presented from now on shows the dial there.
  void HideTheDial() {
    window_->Paint(40, 40, 30, 30, {0, 0, 255});
    ASSERT_FALSE(DialShown());
  }

  std::string runtime_directory_;
  fs::path work_directory_;
  std::unique_ptr<PeerProcess> clock_;
  std::unique_ptr<ClockWindow> window_;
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
