// vestrano.exe under Wine kept on the screen: a saved corner that would leave less than half of
// the dial on the screen opens with the whole window inside the work area, moved no further than
// that takes, and the file keeps the saved corner; a place that shows half of the dial is kept as
// it is; a move after opening is saved.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/windows/clock_fixture.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;

class ClockPlacementTest : public testing::ClockInOwnFolderTest {};

std::string SettingsAt(long long x, long long y) {
  return "[system]\r\nlight = 1\r\nPosWindowX = " + std::to_string(x) +
         "\r\nPosWindowY = " + std::to_string(y) + "\r\nOffsetPush = $9000\r\n";
}

RECT WorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

// The clock window's outer frame, once its place has settled.
RECT ClockFrame() {
  RECT frame{};
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  if (window) GetWindowRect(window, &frame);
  return frame;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

TEST_F(ClockPlacementTest, ASavedCornerOffTheScreenOpensWhollyOnItAndIsSavedBackUnchanged) {
  const RECT area = WorkArea();
  ASSERT_GT(area.right - area.left, 600);
  enum Edge { Keep, Near, Far };
  const struct {
    const char* name;
    long long x, y;
    Edge shown_x, shown_y;
  } cases[] = {
      {"beyond the right edge", 5000, 100, Far, Keep},
      {"beyond the left edge", -3000, 100, Near, Keep},
      {"above the top", 100, -2000, Keep, Near},
      {"below the bottom", 100, 5000, Keep, Far},
      {"most of the dial on the screen", area.right - 300, 100, Keep, Keep},
      {"less than half of the dial on the screen", area.right - 100, 100, Far, Keep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = SettingsAt(c.x, c.y);
    auto clock = StartClock(settings);
    ASSERT_NE(clock, nullptr);
    std::this_thread::sleep_for(1s);
    const RECT frame = ClockFrame();
    const long width = frame.right - frame.left, height = frame.bottom - frame.top;
    ASSERT_GT(width, 0);
    const auto expected = [](long long saved, Edge edge, long near, long far) {
      return edge == Keep ? saved : edge == Near ? near : far;
    };
    EXPECT_EQ(frame.left, expected(c.x, c.shown_x, area.left, area.right - width)) << Text(frame);
    EXPECT_EQ(frame.top, expected(c.y, c.shown_y, area.top, area.bottom - height)) << Text(frame);
    EXPECT_EQ(CloseClock(*clock), settings);
  }
}

// Another program (or the builder) moves the clock after it was kept on the screen: that place
// is saved.
TEST_F(ClockPlacementTest, AMoveAfterTheClockKeptItOnTheScreenIsSaved) {
  auto clock = StartClock(SettingsAt(5000, 4000));
  ASSERT_NE(clock, nullptr);
  std::this_thread::sleep_for(1s);
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(SetWindowPos(window, nullptr, 300, 200, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(CloseClock(*clock), SettingsAt(300, 200));
}

}  // namespace
}  // namespace vestrano
