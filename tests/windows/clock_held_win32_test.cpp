// vestrano.exe under Wine beside simpeer.exe, held by the mouse: a press on a frameless dial
// beside its buttons, or on the title bar, runs Windows' modal move loop for as long as the
// button is held. The clock goes on meanwhile: the ET lamp keeps blinking on the screen, and a
// press from the simulator is taken and acknowledged while the button is still down.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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

bool SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return SendInput(1, &input, sizeof input) == 1;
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

    // ET running: its lamp changes every second.
    ASSERT_EQ(peer->Ask("press " + std::to_string(ButtonEt)), "ok");
    ASSERT_EQ(AskUntil(*peer, "read 0x9000 1", "00", 30s), "00");
    ASSERT_EQ(LampLit(ChrLampX, ChrLampY), false);

    const POINT press = c.where(window);
    ASSERT_TRUE(SetCursorPos(press.x, press.y));
    ASSERT_TRUE(SendButton(MOUSEEVENTF_LEFTDOWN));
    // Held still for about three seconds: the ET lamp is seen both lit and dark, and changing.
    int changes = 0;
    std::optional<bool> last;
    bool seen_lit = false, seen_dark = false;
    const auto end = std::chrono::steady_clock::now() + 3500ms * TimeScale();
    while (std::chrono::steady_clock::now() < end) {
      if (const std::optional<bool> lit = LampLit(EtLampX, EtLampY)) {
        (*lit ? seen_lit : seen_dark) = true;
        if (last && *last != *lit) ++changes;
        last = lit;
      }
      std::this_thread::sleep_for(100ms);
    }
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
    ASSERT_TRUE(SendButton(MOUSEEVENTF_LEFTUP));

    EXPECT_TRUE(seen_lit && seen_dark) << "the ET lamp stood still while held";
    EXPECT_GE(changes, 2) << "the ET lamp stood still while held";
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
