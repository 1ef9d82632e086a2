// vestrano.exe under Wine kept on the screen: a saved corner that would leave less than half of
// the dial on the screen opens with the whole window inside the work area, moved no further than
// that takes, and the file keeps the saved corner; a move after opening is saved. (A place that
// shows most of the dial but not all of it cannot be looked at here: the X window manager under
// Wine pulls such a window onto the screen itself.)
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// Under an emulator every program start and stop costs many times more.
std::chrono::seconds Limit() {
  const char* scale = std::getenv("VESTRANO_TEST_TIME_SCALE");
  return std::chrono::seconds(60 * std::max(1, scale ? std::atoi(scale) : 1));
}

// Closes the clock as its close box does; the settings file it leaves.
std::string CloseAndRead(testing::ChildProcess& clock, const std::string& directory) {
  EXPECT_TRUE(testing::RequestClose(testing::kClockTitle));
  EXPECT_EQ(clock.Wait(Limit()), 0);
  return testing::ReadWholeFile(directory + "\\Korbelin.ini").value_or("(no file)");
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
    const auto expected = [](long long saved, Edge edge, long near_edge, long far_edge) {
      return edge == Keep ? saved : edge == Near ? near_edge : far_edge;
    };
    EXPECT_EQ(frame.left, expected(c.x, c.shown_x, area.left, area.right - width)) << Text(frame);
    EXPECT_EQ(frame.top, expected(c.y, c.shown_y, area.top, area.bottom - height)) << Text(frame);
    EXPECT_EQ(CloseAndRead(*clock, directory), settings);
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
  ASSERT_TRUE(
      SetWindowPos(window, nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(CloseAndRead(*clock, directory), SettingsAt(300, 200));
}

// Windows runs its move loop for a click on the title bar as for a drag. A click without a move,
// and later the displays change and Windows moves the clock: that move is not the builder's, and
// the file keeps the builder's corner. A drag just after the displays changed is the builder's,
// also one that ends before the clock has looked at the change (both in one pass of its loop).
TEST_F(ClockPlacementTest, OnlyAMoveLoopThatMovedTheClockIsTheBuilders) {
  const struct {
    const char* name;
    bool moved_in_loop;
    std::chrono::milliseconds after_change;
    std::string saved;
  } cases[] = {
      {"a click, then the window system's move", false, 0ms, SettingsAt(300, 200)},
      {"a drag just after the displays changed", true, 300ms, SettingsAt(350, 250)},
      {"a drag in the same pass as the change", true, 0ms, SettingsAt(350, 250)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = StartClock(SettingsAt(300, 200));
    ASSERT_NE(clock, nullptr);
    std::this_thread::sleep_for(1s);
    HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
    ASSERT_NE(window, nullptr);
    const RECT area = WorkArea();
    const auto displays_change = [&] {
      SendMessageW(window, WM_DISPLAYCHANGE, 32,
                   MAKELPARAM(area.right - area.left, area.bottom - area.top));
    };
    const auto move = [&] {
      return SetWindowPos(window, nullptr, 350, 250, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    if (!c.moved_in_loop) {
      SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
      SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
      std::this_thread::sleep_for(1s);
      displays_change();
      ASSERT_TRUE(move());
    } else if (c.after_change > 0ms) {
      displays_change();
      std::this_thread::sleep_for(c.after_change);  // the clock has followed the displays
      SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
      ASSERT_TRUE(move());
      SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    } else {
      // The change and the whole drag queued while the clock's thread is held, so that it takes
      // them in one pump, in this order.
      const HANDLE thread =
          OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(window, nullptr));
      ASSERT_NE(thread, nullptr);
      ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
      SendNotifyMessageW(window, WM_DISPLAYCHANGE, 32,
                         MAKELPARAM(area.right - area.left, area.bottom - area.top));
      SendNotifyMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
      SetWindowPos(window, nullptr, 350, 250, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
      SendNotifyMessageW(window, WM_EXITSIZEMOVE, 0, 0);
      ResumeThread(thread);
      CloseHandle(thread);
    }
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(CloseAndRead(*clock, directory), c.saved);
  }
}

// A drag whose move the clock took while its loop still ran (its passes go on inside the loop),
// and later the displays change and Windows moves the clock: that move is not the builder's.
TEST_F(ClockPlacementTest, AfterADragTakenInsideItsLoopTheWindowSystemsMoveIsNotTheBuilders) {
  auto clock = StartClock(SettingsAt(300, 200));
  ASSERT_NE(clock, nullptr);
  std::this_thread::sleep_for(1s);
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  ASSERT_NE(window, nullptr);
  const auto move_to = [&](int x, int y) {
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  ASSERT_TRUE(move_to(350, 250));
  std::this_thread::sleep_for(1s);  // the clock takes the move before the loop ends
  SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
  std::this_thread::sleep_for(1s);
  const RECT area = WorkArea();
  SendMessageW(window, WM_DISPLAYCHANGE, 32,
               MAKELPARAM(area.right - area.left, area.bottom - area.top));
  ASSERT_TRUE(move_to(400, 300));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(CloseAndRead(*clock, directory), SettingsAt(350, 250));
}

}  // namespace
}  // namespace vestrano
