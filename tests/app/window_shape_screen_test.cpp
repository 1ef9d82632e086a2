// The instrument window's shape as the X window system and its window manager (openbox, under
// scripts/with-display) see it: the client area's side, the frame or its absence, and a window
// without a frame dragged by its dial to a new corner, which the frame loop then saves.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "app/push_buttons.h"
#include "app/window.h"
#include "app/window_placement.h"
#include "display/sprite_layer_sdl.h"
#include "tests/support/child_process.h"
#include "tests/support/window_manager.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::CommandOutput;

// xwininfo's value for one label, e.g. "Width".
int WindowInfo(const std::string& window, const std::string& label) {
  const std::string info = CommandOutput("xwininfo -id " + window);
  std::smatch match;
  if (!std::regex_search(info, match, std::regex("\\s" + label + ":\\s+(-?\\d+)"))) return -99999;
  return std::stoi(match[1]);
}

// The frame the window manager puts around the window (left, right, top, bottom), as it
// announces it to clients.
std::string FrameExtents(const std::string& window) {
  const std::string text = CommandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS");
  const auto at = text.find(" = ");
  return at == std::string::npos ? text : text.substr(at + 3, text.find('\n') - at - 3);
}

// Takes the window's events for a while, as the frame loop does; true when one was a move.
bool TakeEvents(Window& window, std::chrono::milliseconds span) {
  bool moved = false;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (window.NextEvent() == EventMoved) moved = true;
    std::this_thread::sleep_for(10ms);
  }
  return moved;
}

// Takes the window's events until it gives a press of one of its buttons; ButtonNone when none
// came within `limit`.
std::uint8_t AwaitDialPress(Window& window, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    while (window.NextEvent() != EventNone) {
    }
    if (const std::uint8_t press = window.NextDialPress(); press != ButtonNone) return press;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < end);
  return ButtonNone;
}

class WindowShapeScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(video_.Ready()) << "SDL video did not start"; }

  // Opens and shows the window, and lets the window manager frame it.
  std::unique_ptr<Window> Open(WindowPosition corner, WindowShape shape) {
    auto window = OpenWindow(corner, Title(), shape);
    if (window) window->OpenSurface();
    if (window) TakeEvents(*window, 300ms);
    return window;
  }

  static std::string Title() {
    return std::string("Vestrano shape ") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  SdlVideo video_;
};

TEST_F(WindowShapeScreen, ClientAreaHasTheSideAndTheFrameIsThereOrNot) {
  // At (120, 60) on the 1280 x 1024 screen. A side larger than the screen is kept too; that
  // window, with less than half of its dial on the screen, opens at the screen's corner.
  const struct {
    int side;
    bool framed;
    WindowPosition corner;
  } cases[] = {{438, true, {120, 60}},
               {150, true, {120, 60}},
               {150, false, {120, 60}},
               {1100, false, {120, 60}},
               {2000, true, {0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "side " << c.side << (c.framed ? " framed" : " frameless"));
    auto window = Open({120, 60}, {c.side, c.framed});
    ASSERT_TRUE(window);
    const std::string id = testing::WaitForWindow(Title(), 5s);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(WindowInfo(id, "Width"), c.side);
    EXPECT_EQ(WindowInfo(id, "Height"), c.side);
    EXPECT_EQ(window->Side(), c.side);
    if (c.framed) {
      EXPECT_NE(FrameExtents(id), "0, 0, 0, 0");
      EXPECT_GT(WindowInfo(id, "Absolute upper-left Y"), c.corner.top)
          << "no title bar above the dial";
    } else {
      EXPECT_EQ(FrameExtents(id), "0, 0, 0, 0");
      // Without a frame the outer corner is the dial's own.
      EXPECT_EQ(WindowInfo(id, "Absolute upper-left X"), c.corner.left);
      EXPECT_EQ(WindowInfo(id, "Absolute upper-left Y"), c.corner.top);
    }
    const WindowPosition outer = window->OuterPosition();
    EXPECT_EQ(outer.left, c.corner.left);
    EXPECT_EQ(outer.top, c.corner.top);
  }
}

// The user presses on the dial, moves the mouse and lets go; the window manager moves the window
// with the mouse, and the window reports the move with its new corner, which is what the frame
// loop saves.
TEST_F(WindowShapeScreen, FramelessWindowIsDraggedByItsDialAndReportsTheNewCorner) {
  auto window = Open({200, 150}, {300, false});
  ASSERT_TRUE(window);
  const std::string id = testing::WaitForWindow(Title(), 5s);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WindowInfo(id, "Absolute upper-left X"), 200);

  CommandOutput("xdotool mousemove --sync 260 210 mousedown 1");
  TakeEvents(*window, 300ms);  // SDL sees the press on the dial and hands the drag over
  CommandOutput("xdotool mousemove --sync 300 240 mousemove --sync 360 280");
  TakeEvents(*window, 200ms);
  CommandOutput("xdotool mouseup 1");
  EXPECT_TRUE(TakeEvents(*window, 1s)) << "no moved event";

  EXPECT_EQ(WindowInfo(id, "Absolute upper-left X"), 300);
  EXPECT_EQ(WindowInfo(id, "Absolute upper-left Y"), 220);
  const WindowPosition outer = window->OuterPosition();
  EXPECT_EQ(outer.left, 300);
  EXPECT_EQ(outer.top, 220);
}

// A framed window is moved by its title bar only: a drag on its dial moves nothing.
TEST_F(WindowShapeScreen, FramedWindowIsNotDraggedByItsDial) {
  auto window = Open({200, 150}, {300, true});
  ASSERT_TRUE(window);
  const std::string id = testing::WaitForWindow(Title(), 5s);
  ASSERT_FALSE(id.empty());
  const int x = WindowInfo(id, "Absolute upper-left X");
  const int y = WindowInfo(id, "Absolute upper-left Y");
  CommandOutput("xdotool mousemove --sync " + std::to_string(x + 60) + " " +
                std::to_string(y + 60) + " mousedown 1");
  TakeEvents(*window, 300ms);
  CommandOutput("xdotool mousemove --sync " + std::to_string(x + 160) + " " +
                std::to_string(y + 130));
  TakeEvents(*window, 200ms);
  CommandOutput("xdotool mouseup 1");
  EXPECT_FALSE(TakeEvents(*window, 500ms));
  EXPECT_EQ(WindowInfo(id, "Absolute upper-left X"), x);
  EXPECT_EQ(WindowInfo(id, "Absolute upper-left Y"), y);
}

// SDL's window of this title in this process.
SDL_Window* SdlWindowTitled(const std::string& title) {
  for (Uint32 id = 1; id < 1000; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window && title == SDL_GetWindowTitle(window)) return window;
  }
  return nullptr;
}

// Where the window system gives less than the gesture asks for (here SDL's own limit stands in
// for a window manager's cap), the side in effect, which the clock saves, is the one the window
// has.
TEST_F(WindowShapeScreen, TheSideInEffectIsTheOneTheWindowHasAfterTheGesture) {
  auto window = Open({200, 150}, {438, true});
  ASSERT_TRUE(window);
  const std::string id = testing::WaitForWindow(Title(), 5s);
  ASSERT_FALSE(id.empty());
  SDL_Window* native = SdlWindowTitled(Title());
  ASSERT_NE(native, nullptr);
  SDL_SetWindowMaximumSize(native, 444, 444);  // one notch up asks for 447

  // Ctrl stays held until the notch has been taken.
  CommandOutput("xdotool windowactivate --sync " + id + " mousemove --window " + id +
                " 100 100 keydown ctrl");
  TakeEvents(*window, 200ms);
  CommandOutput("xdotool click 4");
  TakeEvents(*window, 500ms);
  CommandOutput("xdotool keyup ctrl");
  EXPECT_EQ(WindowInfo(id, "Width"), 444);
  EXPECT_EQ(window->Side(), 444);
}

// The window can end up another size than the clock asked for (a window manager that sizes it,
// Windows capping a side larger than the screen); the dial is drawn to fit what the window got,
// and a click on a button as drawn presses that button.
TEST_F(WindowShapeScreen, ClickPressesTheButtonAsDrawnWhenTheWindowGotAnotherSize) {
  auto window = Open({120, 60}, {438, true});
  ASSERT_TRUE(window);
  window->TakeDialPresses();
  const std::string id = testing::WaitForWindow(Title(), 5s);
  ASSERT_FALSE(id.empty());
  SDL_Window* native = SdlWindowTitled(Title());
  ASSERT_NE(native, nullptr);
  const struct {
    const char* button;
    int x, y;  // the instrument's coordinates of the button's middle
    std::uint8_t code;
  } buttons[] = {
      {"DATE", 216, 160, ButtonDate}, {"CHR", 257, 373, ButtonChr}, {"ET", 178, 373, ButtonEt}};
  for (const int got : {600, 300}) {
    SDL_SetWindowSize(native, got, got);
    // The window manager applies the size; the window takes the news of it.
    ASSERT_TRUE(testing::WindowManagerCaughtUp(20s));
    TakeEvents(*window, 300ms);
    ASSERT_EQ(WindowInfo(id, "Width"), got);
    for (const auto& b : buttons) {
      SCOPED_TRACE(::testing::Message() << b.button << " on a window of " << got);
      CommandOutput("xdotool mousemove --sync --window " + id + " " +
                    std::to_string(b.x * got / 438) + " " + std::to_string(b.y * got / 438) +
                    " click 1");
      EXPECT_EQ(int{AwaitDialPress(*window, 20s)}, int{b.code});
      EXPECT_EQ(int{AwaitDialPress(*window, 300ms)}, int{ButtonNone});
    }
  }
}

// Beside a simulator the clock has no keyboard focus: the click that gives it the focus presses
// the button too, as a touch does, or the first press of every visit would be lost.
TEST_F(WindowShapeScreen, ClickOnAClockWithoutTheFocusPresses) {
  auto other = OpenWindow({700, 60}, Title() + " other", {200, true});
  ASSERT_TRUE(other && other->OpenSurface());
  auto window = Open({120, 60}, {438, true});
  ASSERT_TRUE(window);
  window->TakeDialPresses();
  const std::string id = testing::WaitForWindow(Title(), 5s);
  const std::string other_id = testing::WaitForWindow(Title() + " other", 5s);
  ASSERT_FALSE(id.empty());
  ASSERT_FALSE(other_id.empty());
  for (const int attempt : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "visit " << attempt);
    // The pilot goes back to the other window, and then clicks the clock's readout.
    CommandOutput("xdotool windowactivate --sync " + other_id + " mousemove --sync --window " +
                  other_id + " 50 50");
    ASSERT_TRUE(testing::WindowManagerCaughtUp(20s));
    TakeEvents(*window, 500ms);
    ASSERT_NE(std::stoul(CommandOutput("xdotool getwindowfocus")), std::stoul(id, nullptr, 16))
        << "the clock kept the focus";
    CommandOutput("xdotool mousemove --sync --window " + id + " 216 160 click 1");
    EXPECT_EQ(int{AwaitDialPress(*window, 20s)}, int{ButtonDate});
  }
}

// A finger moving on a touch screen sends a touch event and the mouse movement made from it at
// every step; none of them is acted on but where the pointer ends, so a close request behind a
// long touch drag is taken a pass or two later, not one pass for every event.
TEST_F(WindowShapeScreen, TouchMovementsWaitingTogetherAreTakenInOnePass) {
  auto window = Open({120, 60}, {438, true});
  ASSERT_TRUE(window);
  window->TakeDialPresses();
  TakeEvents(*window, 300ms);
  SDL_PumpEvents();
  constexpr int Steps = 40;
  for (int step = 0; step < Steps; ++step) {
    SDL_Event finger{};
    finger.type = SDL_FINGERMOTION;
    finger.tfinger.x = finger.tfinger.y = 0.01f * step;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = motion.motion.y = 4 * step;
    ASSERT_EQ(SDL_PushEvent(&finger), 1);
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
  }
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  int passes = 0;
  bool closed = false;
  while (!closed && passes < 3 * Steps) {
    closed = window->NextEvent() == EventCloseRequest;
    ++passes;
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(passes, Steps) << "one pass for each event";
}

// A fast wheel sends many turns at once: the pass that finds the first takes them all, so that a
// close request behind them is taken a pass or two later, not one pass for every turn.
TEST_F(WindowShapeScreen, TurnsOfTheWheelWaitingTogetherAreTakenInOnePass) {
  auto window = Open({120, 60}, {438, true});
  ASSERT_TRUE(window);
  const std::string id = testing::WaitForWindow(Title(), 5s);
  ASSERT_FALSE(id.empty());
  CommandOutput("xdotool windowactivate --sync " + id + " mousemove --sync --window " + id +
                " 100 100");
  TakeEvents(*window, 300ms);
  constexpr int Turns = 25;
  // All in the queue before the window looks at it again, and a close request behind them; Ctrl
  // is held until they have been taken, as a hand on the wheel holds it.
  CommandOutput("xdotool keydown ctrl click --repeat " + std::to_string(Turns) + " --delay 1 4");
  std::this_thread::sleep_for(300ms);
  SDL_PumpEvents();
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  int passes = 0;
  bool closed = false;
  while (!closed && passes < 3 * Turns) {
    closed = window->NextEvent() == EventCloseRequest;
    ++passes;
  }
  CommandOutput("xdotool keyup ctrl");
  EXPECT_TRUE(closed);
  EXPECT_LT(passes, Turns) << "one pass for each turn";
  EXPECT_EQ(window->Side(), SideAfterWheel(438, Turns));
}

}  // namespace
}  // namespace vestrano
