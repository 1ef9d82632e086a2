// The instrument window kept on a display while the displays change, under Xvfb and openbox: the
// displays come from a stand-in that the test changes, and SDL's display event tells the window,
// as SDL tells it when a monitor is plugged, unplugged or turned. Where the clock moves the
// window, and which moves are the builder's.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/display_fit.h"
#include "app/window.h"
#include "display/sprite_layer_sdl.h"
#include "tests/support/child_process.h"
#include "tests/support/window_manager.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
using testing::CommandOutput;

// Two displays side by side within Xvfb's screen, each with a 24-pixel panel at its top.
const DisplayArea LeftDisplay{{0, 0, 640, 1024}, {0, 24, 640, 1000}};
const DisplayArea RightDisplay{{640, 0, 640, 1024}, {640, 24, 640, 1000}};

class StandInDisplays final : public DisplaySource {
 public:
  std::vector<DisplayArea> Displays() const override { return displays; }
  std::vector<DisplayArea> displays{LeftDisplay, RightDisplay};
};

// What the window's events were over a while, as the frame loop takes them.
struct EventsSeen {
  int moved = 0;            // the builder's moves
  int moved_by_system = 0;  // the window system's
};

EventsSeen TakeEvents(Window& window, std::chrono::milliseconds span) {
  EventsSeen seen;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    const std::int32_t code = window.NextEvent();
    if (code == EventMoved) ++seen.moved;
    if (code == EventMovedBySystem) ++seen.moved_by_system;
    std::this_thread::sleep_for(10ms);
  }
  return seen;
}

// Takes the window's events until `done` holds or `limit` passes.
EventsSeen TakeEventsUntil(Window& window, const std::function<bool()>& done,
                           std::chrono::milliseconds limit) {
  EventsSeen seen;
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    for (std::int32_t code = window.NextEvent(); code != EventNone; code = window.NextEvent()) {
      if (code == EventMoved) ++seen.moved;
      if (code == EventMovedBySystem) ++seen.moved_by_system;
    }
    if (done()) break;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < end);
  return seen;
}

// Sends one input with xdotool and returns once it has been acted on: the window has taken what
// the X server gave it (a press on a dial without a frame hands the drag to the window manager),
// and the window manager has handled the input and whatever the window asked of it. A motion
// that reaches openbox behind the one that starts its move, unhandled, is lost to the move.
EventsSeen Send(Window& window, const std::string& input) {
  CommandOutput("xdotool " + input);
  EventsSeen seen = TakeEventsUntil(
      window, [] { return true; }, 0ms);
  EXPECT_TRUE(testing::WindowManagerCaughtUp(20s)) << "the window manager did not take " << input;
  const EventsSeen after = TakeEventsUntil(
      window, [] { return true; }, 0ms);
  seen.moved += after.moved;
  seen.moved_by_system += after.moved_by_system;
  return seen;
}

// SDL's word that a display came or went.
void TellDisplaysChanged(Uint8 change) {
  SDL_Event event{};
  event.type = SDL_DISPLAYEVENT;
  event.display.event = change;
  SDL_PushEvent(&event);
}

bool Same(WindowPosition a, WindowPosition b) { return a.left == b.left && a.top == b.top; }

std::string Text(WindowPosition p) {
  return "(" + std::to_string(p.left) + ", " + std::to_string(p.top) + ")";
}

// The frame the window manager put around the window, as it announces it.
Borders FrameOf(const std::string& window) {
  const std::string text = CommandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS");
  Borders b;
  const auto at = text.find(" = ");
  if (at != std::string::npos)
    std::sscanf(text.c_str() + at + 3, "%d, %d, %d, %d", &b.left, &b.right, &b.top, &b.bottom);
  return b;
}

class WindowDisplaysScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(video_.Ready()) << "SDL video did not start"; }

  std::unique_ptr<Window> Open(WindowPosition corner, WindowShape shape) {
    auto window = OpenWindow(corner, "Vestrano displays", shape, &displays_);
    if (window) window->OpenSurface();
    if (window) TakeEvents(*window, 300ms);
    return window;
  }

  SdlVideo video_;
  StandInDisplays displays_;
};

// The display under the clock goes away: the clock moves onto the one left, whole, inside its
// usable area, and reports no move of the builder's; it comes back: the clock goes back to the
// builder's place.
TEST_F(WindowDisplaysScreen, ADisplayGoingAndComingMovesTheClockOffAndBack) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "frameless");
    displays_.displays = {LeftDisplay, RightDisplay};
    auto window = Open({800, 300}, {300, framed});
    ASSERT_TRUE(window);
    ASSERT_TRUE(Same(window->OuterPosition(), {800, 300})) << Text(window->OuterPosition());

    displays_.displays = {LeftDisplay};
    TellDisplaysChanged(SDL_DISPLAYEVENT_DISCONNECTED);
    EXPECT_EQ(TakeEvents(*window, 500ms).moved, 0);
    // The whole window, frame and all, at the right edge of the left display's usable area.
    const std::string id = testing::WaitForWindow("Vestrano displays", 5s);
    ASSERT_FALSE(id.empty());
    const Borders frame = FrameOf(id);
    EXPECT_EQ(frame.top > 0, framed);
    const WindowPosition expected = {640 - frame.left - 300 - frame.right, 300};
    EXPECT_TRUE(Same(window->OuterPosition(), expected))
        << Text(window->OuterPosition()) << " for " << Text(expected);

    displays_.displays = {LeftDisplay, RightDisplay};
    TellDisplaysChanged(SDL_DISPLAYEVENT_CONNECTED);
    EXPECT_EQ(TakeEvents(*window, 500ms).moved, 0);
    EXPECT_TRUE(Same(window->OuterPosition(), {800, 300})) << Text(window->OuterPosition());
  }
}

// Moves just after a change of the displays are the window system's; later ones, and the builder's
// place they set, are the builder's again.
TEST_F(WindowDisplaysScreen, MovesJustAfterADisplayChangeAreTheWindowSystems) {
  auto window = Open({200, 300}, {300, false});
  ASSERT_TRUE(window);
  const std::string id = testing::WaitForWindow("Vestrano displays", 5s);
  ASSERT_FALSE(id.empty());

  TellDisplaysChanged(SDL_DISPLAYEVENT_CONNECTED);  // nothing for the clock to do
  TakeEvents(*window, 100ms);
  CommandOutput("xdotool windowmove --sync " + id + " 260 320");
  EventsSeen seen = TakeEvents(*window, 300ms);
  EXPECT_EQ(seen.moved, 0);
  EXPECT_GE(seen.moved_by_system, 1);

  std::this_thread::sleep_for(2s);
  CommandOutput("xdotool windowmove --sync " + id + " 700 200");
  seen = TakeEvents(*window, 300ms);
  EXPECT_GE(seen.moved, 1);
  EXPECT_EQ(seen.moved_by_system, 0);

  // That is the builder's place now: a display leaving and coming back brings it there.
  displays_.displays = {LeftDisplay};
  TellDisplaysChanged(SDL_DISPLAYEVENT_DISCONNECTED);
  TakeEvents(*window, 300ms);
  EXPECT_TRUE(Same(window->OuterPosition(), {340, 200})) << Text(window->OuterPosition());
  displays_.displays = {LeftDisplay, RightDisplay};
  TellDisplaysChanged(SDL_DISPLAYEVENT_CONNECTED);
  TakeEvents(*window, 300ms);
  EXPECT_TRUE(Same(window->OuterPosition(), {700, 200})) << Text(window->OuterPosition());
}

// The builder drags the clock, by its dial or its title bar, just after the displays changed: the
// move is the builder's all the same, and a display leaving and coming back brings the clock to
// the place the builder dragged it to.
TEST_F(WindowDisplaysScreen, ADragJustAfterADisplayChangeIsTheBuilders) {
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "frameless");
    displays_.displays = {LeftDisplay, RightDisplay};
    auto window = Open({700, 200}, {300, framed});
    ASSERT_TRUE(window);
    const std::string id = testing::WaitForWindow("Vestrano displays", 5s);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(testing::WindowManagerCaughtUp(20s));  // the window framed and placed
    const Borders frame = FrameOf(id);
    ASSERT_EQ(frame.top > 0, framed);
    ASSERT_TRUE(Same(window->OuterPosition(), {700, 200})) << Text(window->OuterPosition());
    // On the dial, or on the title bar.
    const int grip_x = 700 + frame.left + 60;
    const int grip_y = framed ? 200 + frame.top / 2 : 200 + 60;
    auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
    // The pointer rests on the grip first, so that the press lands on a window that knows it.
    Send(*window, "mousemove --sync " + at(grip_x, grip_y));

    TellDisplaysChanged(SDL_DISPLAYEVENT_CONNECTED);  // nothing for the clock to do
    TakeEventsUntil(
        *window, [] { return true; }, 0ms);
    EventsSeen seen = Send(*window, "mousedown 1");
    for (const auto& [dx, dy] : {std::pair{40, 30}, std::pair{100, 50}}) {
      const EventsSeen moving = Send(*window, "mousemove --sync " + at(grip_x + dx, grip_y + dy));
      seen.moved += moving.moved;
      seen.moved_by_system += moving.moved_by_system;
    }
    const EventsSeen let_go = Send(*window, "mouseup 1");
    const EventsSeen reported = TakeEventsUntil(
        *window,
        [&] {
          return Same(window->OuterPosition(), {800, 250});
        },
        20s);
    seen.moved += let_go.moved + reported.moved;
    seen.moved_by_system += let_go.moved_by_system + reported.moved_by_system;
    const WindowPosition dragged = window->OuterPosition();
    ASSERT_TRUE(Same(dragged, {800, 250})) << Text(dragged);
    EXPECT_GE(seen.moved, 1);
    EXPECT_EQ(seen.moved_by_system, 0);

    // The whole window, frame and all, at the right edge of the left display's usable area; then
    // back at the place it was dragged to.
    const WindowPosition on_the_left = {640 - frame.left - 300 - frame.right, 250};
    displays_.displays = {LeftDisplay};
    TellDisplaysChanged(SDL_DISPLAYEVENT_DISCONNECTED);
    TakeEventsUntil(
        *window, [&] { return Same(window->OuterPosition(), on_the_left); }, 20s);
    EXPECT_TRUE(Same(window->OuterPosition(), on_the_left)) << Text(window->OuterPosition());
    displays_.displays = {LeftDisplay, RightDisplay};
    TellDisplaysChanged(SDL_DISPLAYEVENT_CONNECTED);
    TakeEventsUntil(
        *window, [&] { return Same(window->OuterPosition(), dragged); }, 20s);
    EXPECT_TRUE(Same(window->OuterPosition(), dragged)) << Text(window->OuterPosition());
    window.reset();
    // Gone before the next case opens a window of the same title.
    const auto gone_by = std::chrono::steady_clock::now() + 20s;
    while (CommandOutput("xwininfo -root -tree").find("\"Vestrano displays\"") !=
               std::string::npos &&
           std::chrono::steady_clock::now() < gone_by)
      std::this_thread::sleep_for(20ms);
  }
}

// At start-up, a saved place that shows less than half of the dial opens on the nearest display.
TEST_F(WindowDisplaysScreen, OpensOnTheNearestDisplayWhereTheSavedPlaceShowsTooLittle) {
  displays_.displays = {LeftDisplay, RightDisplay};
  const struct {
    const char* name;
    WindowPosition saved, opened;
  } cases[] = {
      {"half of the dial on the right display", {1130, 100}, {1130, 100}},
      {"less than half, beyond the right display", {1131, 100}, {980, 100}},
      {"above the left display", {100, -2000}, {100, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = Open(c.saved, {300, false});
    ASSERT_TRUE(window);
    EXPECT_TRUE(Same(window->OuterPosition(), c.opened)) << Text(window->OuterPosition());
    EXPECT_EQ(TakeEvents(*window, 200ms).moved, 0);
  }
}

}  // namespace
}  // namespace vestrano
