// vestrano.exe under Wine told that the user's session ends (log-off or shut-down), as Windows
// tells every top-level window before it ends the processes: it saves the place the builder
// moved it to, as its close box does, and ends with 0 without waiting to be ended. A session
// whose end was called off leaves it running.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/windows/clock_fixture.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::kClockTitle;

// What Windows sends at the session's end, one window at a time, waiting for each answer.
LRESULT SendAndWait(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, wparam, lparam, SMTO_NORMAL, 30000, &result);
  return static_cast<LRESULT>(result);
}

// Moves the window's outer corner to (x, y) as a builder's drag ends up doing, and waits until
// it is there.
bool MoveTo(HWND window, int x, int y) {
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  RECT outer{};
  while (GetWindowRect(window, &outer) && (outer.left != x || outer.top != y)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class ClockSessionEndTest : public testing::ClockInOwnFolderTest {
 protected:
  // The clock's window once the clock has opened it whole (kept on top, its last step before it
  // runs): a move made earlier would be one of the opening's own.
  static HWND RunningClock() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      const auto facts = testing::WaitForWindow(kClockTitle, 1s);
      if (facts && facts->topmost) return FindWindowA(nullptr, kClockTitle.c_str());
      if (std::chrono::steady_clock::now() > deadline) return nullptr;
      std::this_thread::sleep_for(50ms);
    }
  }
};

// Each reason in a clock and a folder of its own.
class ClockSessionEndsTest : public ClockSessionEndTest,
                             public ::testing::WithParamInterface<LPARAM> {};

TEST_P(ClockSessionEndsTest, SavesTheBuildersMoveAndEndsTheClock) {
  auto clock = StartClock("[system]\r\nPosWindowX = 100\r\nPosWindowY = 100\r\n");
  ASSERT_NE(clock, nullptr);
  HWND window = RunningClock();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(MoveTo(window, 300, 200));

  EXPECT_NE(SendAndWait(window, WM_QUERYENDSESSION, 0, GetParam()), 0) << "refused to end";
  SendAndWait(window, WM_ENDSESSION, TRUE, GetParam());
  EXPECT_EQ(clock->Wait(30s), 0) << "still running after the session's end";
  const std::string saved =
      testing::ReadWholeFile(directory + "\\Korbelin.ini").value_or("(no file)");
  EXPECT_NE(saved.find("PosWindowX = 300\r\nPosWindowY = 200\r\n"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Reasons, ClockSessionEndsTest,
                         ::testing::Values(LPARAM(0), LPARAM(ENDSESSION_LOGOFF)),
                         [](const auto& info) {
                           return std::string(info.param == 0 ? "ShutDown" : "LogOff");
                         });

TEST_F(ClockSessionEndTest, ASessionEndCalledOffLeavesItRunning) {
  auto clock = StartClock("[system]\r\nPosWindowX = 100\r\nPosWindowY = 100\r\n");
  ASSERT_NE(clock, nullptr);
  HWND window = RunningClock();
  ASSERT_NE(window, nullptr);
  SendAndWait(window, WM_QUERYENDSESSION, 0, 0);
  SendAndWait(window, WM_ENDSESSION, FALSE, 0);
  EXPECT_FALSE(clock->Wait(1s).has_value()) << "ended by a session end called off";
  ASSERT_TRUE(MoveTo(window, 260, 180));
  EXPECT_NE(CloseClock(*clock).find("PosWindowX = 260\r\nPosWindowY = 180\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vestrano
