// The whole program under an X display with a window manager, without a frame: a click on the
// dial beside its buttons asks the window manager to drag the window. A click let go at once
// (before the window manager takes the pointer) leaves the window where it is, not following the
// pointer, and the next click reaches the clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/app/program_fixture.h"
#include "tests/faults/clock_window.h"
#include "tests/support/child_process.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ChildProcess;
using ::testing::CommandOutput;
using ::testing::WindowInfo;
using vestrano::testing::ClockWindow;
using vestrano::testing::FreshFolder;
using vestrano::testing::StartLimit;
using vestrano::testing::WindowTitle;
using vestrano::testing::Within;

constexpr auto ShowLimit = 3s;

std::pair<int, int> Corner(const std::string& id) {
  return {WindowInfo(id, "Absolute upper-left X"), WindowInfo(id, "Absolute upper-left Y")};
}

// Whether `holds` is true at every look over `span`, looked at every 50 ms.
template <typename Condition>
bool HoldsFor(Condition holds, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!holds()) return false;
    std::this_thread::sleep_for(50ms);
  }
  return holds();
}

class FramelessClickProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
    directory_ = FreshFolder("vestrano_frameless_click_" + std::to_string(::getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // At 150 pixels the CHR lamp's picture lies at about x 81 to 95, y 121 to 135.
    vestrano::testing::WriteSettings(
        directory_, "[system]\r\nPosWindowX=100\r\nPosWindowY=50\r\nSize = 150\r\nFrame = 0\r\n");
    program_ = std::make_unique<ChildProcess>(VESTRANO_PROGRAM, directory_);
    id_ = ::testing::WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(id_.empty());
    window_ = ClockWindow::Find(WindowTitle, StartLimit);
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    window_.reset();
    program_.reset();
    fs::remove_all(directory_);
  }

  bool ChrLampLit() { return window_->Mean(86, 126, 4, 4).g > 180; }

  fs::path directory_;
  std::unique_ptr<ChildProcess> program_;
  std::unique_ptr<ClockWindow> window_;
  std::string id_;
};

TEST_F(FramelessClickProgram, AClickLetGoAtOnceBesideTheButtonsLeavesTheWindowAndTheNextClick) {
  ASSERT_TRUE(Within([this] { return Corner(id_) == std::make_pair(100, 50); }, StartLimit));
  ASSERT_FALSE(ChrLampLit());
  // Pressed on the dial's rim, beside every button, and let go at once; several times, since the
  // window manager may or may not take the pointer before each release.
  for (int i = 0; i < 5; ++i) {
    CommandOutput("xdotool mousemove --window " + id_ + " 20 20 mousedown 1 mouseup 1");
    CommandOutput("xdotool mousemove --sync 500 400");
    EXPECT_TRUE(HoldsFor([this] { return Corner(id_) == std::make_pair(100, 50); }, 300ms))
        << "moved to " << Corner(id_).first << ", " << Corner(id_).second << " after click " << i;
  }
  // The next click, on the CHR lamp, starts the chronograph.
  CommandOutput("xdotool mousemove --window " + id_ + " 88 128 click 1");
  EXPECT_TRUE(Within([this] { return ChrLampLit(); }, ShowLimit)) << "the click was not taken";
  EXPECT_EQ(Corner(id_), std::make_pair(100, 50));
}

}  // namespace
}  // namespace vestrano
