// vestrano.exe under Wine beside simpeer.exe, held by the mouse: a press on a frameless dial
// beside its buttons, or on the title bar, runs Windows' modal move loop for as long as the
// button is held. The clock goes on meanwhile: a press from the simulator is taken, acknowledged
// and drawn (its lamp lights) while the button is still down. (Under Wine the window manager
// draws the title bar and moves the window itself, without a loop in the clock: there the case
// shows only that the clock runs on while its title bar is held.)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/push_buttons.h"
#include "display/compose_frame.h"
#include "tests/windows/clock_fixture.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::kClockTitle;

int TimeScale() {
  const char* scale = std::getenv("VESTRANO_TEST_TIME_SCALE");
  return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// Whether a lamp (41 pixels square, its corner at x, y) shows lit: its green glass.
std::optional<bool> LampLit(int x, int y) {
  const auto centre = testing::ClientPixel(kClockTitle, x + 20, y + 20);
  if (!centre) return std::nullopt;
  return centre->g > 130;
}

std::optional<std::string> AskUntil(ChildProcess& peer, const std::string& command,
                                    const std::string& wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::string> answer;
  while ((answer = peer.Ask(command)) != wanted && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  return answer;
}

// The X server's own pointer, pressed and let go through xdotool, as a user's mouse does: Wine
// hands a move of a window the X window manager frames to the window manager, and follows the
// X server's button to see the move's end. Done once a marker file shows up (a Unix program
// started from Wine tells its end to no one).
bool XPointer(const std::string& actions) {
  static int count = 0;
  const std::string marker = "/tmp/vestrano_held_" + std::to_string(testing::CurrentProcessId()) +
                             "_" + std::to_string(++count);
  auto tool = ChildProcess::Start("/bin/sh", {"-c", "xdotool " + actions + " && : >" + marker});
  if (!tool) return false;
  std::string windows_marker = "Z:" + marker;
  for (char& c : windows_marker)
    if (c == '/') c = '\\';
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!testing::ReadWholeFile(windows_marker)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  DeleteFileA(windows_marker.c_str());
  return true;
}

// Where the press goes, in screen pixels, for the clock's window.
using PressPoint = POINT (*)(HWND);

// The dial's top-left corner, beside every button.
POINT BesideTheButtons(HWND window) {
  POINT point{12, 12};
  ClientToScreen(window, &point);
  return point;
}

// The middle of the title bar: between the frame's top and the client area's.
POINT OnTheTitleBar(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  POINT client{0, 0};
  ClientToScreen(window, &client);
  return {(outer.left + outer.right) / 2, (outer.top + client.y) / 2};
}

class ClockHeldTest : public testing::ClockInOwnFolderTest {};

TEST_F(ClockHeldTest, KeepsDrawingAndTakingPressesWhileHeld) {
  const struct {
    const char* name;
    const char* shape;
    PressPoint where;
  } cases[] = {
      {"frameless dial", "Frame = 0\r\n", BesideTheButtons},
      {"title bar", "", OnTheTitleBar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto peer = ChildProcess::Start(SIMPEER_PATH, {"--script"});
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->ReadLine(30s), "ready");
    auto clock =
        StartClock(std::string("[system]\r\nPosWindowX = 100\r\nPosWindowY = 100\r\n") + c.shape);
    ASSERT_NE(clock, nullptr);
    HWND window = FindWindowA(nullptr, kClockTitle.c_str());
    ASSERT_NE(window, nullptr);

    // Linked before the hold: the poller exchanges.
    const auto linked = std::chrono::steady_clock::now() + 30s;
    while (peer->Ask("stats").value_or("messages 0").starts_with("messages 0") &&
           std::chrono::steady_clock::now() < linked)
      std::this_thread::sleep_for(50ms);
    ASSERT_EQ(LampLit(ChrLampX, ChrLampY), false);
    const POINT press = c.where(window);
    ASSERT_TRUE(XPointer("mousemove " + std::to_string(press.x) + " " + std::to_string(press.y) +
                         " mousedown 1"));
    // Held still for a few seconds, as a builder who grabbed the clock and thinks. Under Wine and
    // openbox the press reaches the frameless clock, and its move loop begins, seconds after the
    // X server had it (2.3 to 2.6 s seen): held long enough for the loop to run a while first.
    std::this_thread::sleep_for(6s);
    // Still held: a CHR press from the simulator is acknowledged and its lamp lights.
    ASSERT_EQ(peer->Ask("press " + std::to_string(ButtonChr)), "ok");
    const std::optional<std::string> byte =
        AskUntil(*peer, "read 0x9000 1", "00", 5s * TimeScale());
    bool chr_lit = false;
    const auto lit_by = std::chrono::steady_clock::now() + 3s * TimeScale();
    while (!chr_lit && std::chrono::steady_clock::now() < lit_by) {
      chr_lit = LampLit(ChrLampX, ChrLampY).value_or(false);
      if (!chr_lit) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(XPointer("mouseup 1"));

    EXPECT_EQ(byte, "00") << "the CHR press was not taken while held";
    EXPECT_TRUE(chr_lit) << "the CHR lamp did not light while held";
    // Let go, the clock closes as ever, at the place it was held at.
    const std::string saved = CloseClock(*clock);
    EXPECT_NE(saved.find("PosWindowX = 100\r\nPosWindowY = 100\r\n"), std::string::npos) << saved;
    ASSERT_TRUE(testing::MovePointerToTheScreensLastPixel());
  }
}

}  // namespace
}  // namespace vestrano
