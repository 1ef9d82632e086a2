// vestrano.exe as a user runs it, under Wine beside simpeer.exe: its window, presses taken and
// acknowledged at the offset of its settings file, the CHR lamp on the screen, a close request,
// and the rewritten file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/push_buttons.h"
#include "core/version.h"
#include "display/compose_frame.h"
#include "tests/windows/windows_process.h"

namespace vestrano {
namespace {

using testing::ChildProcess;
using namespace std::chrono_literals;

const std::string kTitle = std::string("Vestrano ") + VersionText;

// Asks the peer until it answers as wanted or the limit passes; the last answer.
std::optional<std::string> AskUntil(ChildProcess& peer, const std::string& command,
                                    const std::string& wanted, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::string> answer;
  while ((answer = peer.Ask(command)) != wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  return answer;
}

// The writes simpeer has taken so far ("messages N writes M"), or -1.
int WritesSoFar(ChildProcess& peer) {
  const std::string stats = peer.Ask("stats").value_or("");
  const auto at = stats.find(" writes ");
  return at == std::string::npos ? -1 : std::stoi(stats.substr(at + 8));
}

// Whether the CHR lamp shows lit, dark, or cannot be read: its green glass against the dial.
std::optional<bool> ChrLampLit() {
  constexpr int kHalf = 20;  // the lamp's sprite is 41 pixels square
  const auto centre = testing::ClientPixel(kTitle, ChrLampX + kHalf, ChrLampY + kHalf);
  if (!centre) return std::nullopt;
  return centre->g > 130;
}

// Whether the red link-down lamp glows: the simulator is out of reach.
std::optional<bool> LinkLampLit() {
  constexpr int kHalf = 15;  // the lamp's sprite is 30 pixels square
  const auto centre = testing::ClientPixel(kTitle, LinkLampX + kHalf, LinkLampY + kHalf);
  if (!centre) return std::nullopt;
  return centre->r > 150 && centre->g < 90;
}

// How many times longer than on a machine the clock's frames may take to show a change:
// VESTRANO_TEST_TIME_SCALE, set where the programs run under an emulator.
int TimeScale() {
  const char* scale = std::getenv("VESTRANO_TEST_TIME_SCALE");
  return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// Counts the changes of the CHR lamp seen over the span, and whether both states were seen.
struct LampWatch {
  int changes = 0;
  bool seen_lit = false, seen_dark = false;
};
LampWatch WatchChrLamp(std::chrono::milliseconds span) {
  LampWatch watch;
  std::optional<bool> last;
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    const std::optional<bool> lit = ChrLampLit();
    if (lit) {
      (*lit ? watch.seen_lit : watch.seen_dark) = true;
      if (last && *last != *lit) ++watch.changes;
      last = lit;
    }
    std::this_thread::sleep_for(100ms);
  }
  return watch;
}

class ClockProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing::MakeTemporaryDirectory();
    ASSERT_FALSE(directory.empty());
  }
  void TearDown() override { testing::RemoveDirectoryTree(directory); }

  std::string directory;
};

TEST(ClockProgramFile, CarriesTheIconAndVersion) {
  EXPECT_EQ(testing::FileVersionText(VESTRANO_PATH), VersionText);
  EXPECT_EQ(testing::IconImageCount(VESTRANO_PATH), 3);  // 48, 32 and 16 pixels
}

TEST_F(ClockProgramTest, TakesAPressAndSavesItsSettingsWhenClosed) {
  // A push-button byte away from the default, so the press arriving proves the file was read.
  const std::string settings =
      "[system]\r\nlight=0\r\nPosWindowX=120\r\nPosWindowY=90\r\nOffsetPush=$66C0\r\n";
  ASSERT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini", settings));
  auto peer = ChildProcess::Start(SIMPEER_PATH, {"--script", "--push-offset", "0x66C0"});
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(peer->ReadLine(30s), "ready");

  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  ASSERT_NE(clock, nullptr);
  // Shown only at its saved corner: never first elsewhere and moved after.
  const std::vector<testing::ScreenCorner> corners = testing::WatchWindowCorners(kTitle, 60s, 3s);
  ASSERT_FALSE(corners.empty()) << "no window \"" << kTitle << "\"";
  for (const testing::ScreenCorner& corner : corners) {
    EXPECT_EQ(corner.x, 120);
    EXPECT_EQ(corner.y, 90);
  }
  auto window = testing::WaitForWindow(kTitle, 60s);
  ASSERT_TRUE(window.has_value()) << "no window \"" << kTitle << "\"";
  // Read once the program has also put the window on top, which it does after showing it.
  const auto settled = std::chrono::steady_clock::now() + 10s;
  while (window && !(window->topmost && !window->minimize_box) &&
         std::chrono::steady_clock::now() < settled) {
    std::this_thread::sleep_for(50ms);
    window = testing::WaitForWindow(kTitle, 1s);
  }
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->client_width, 438);
  EXPECT_EQ(window->client_height, 438);
  EXPECT_TRUE(window->topmost);
  EXPECT_TRUE(window->system_menu);
  EXPECT_FALSE(window->minimize_box);
  EXPECT_FALSE(window->maximize_box);
  EXPECT_FALSE(window->sizing_border);
  EXPECT_EQ(window->dpi_awareness, 2) << "not per-monitor DPI aware";

  // The link is up once the poller exchanges.
  const auto linked = std::chrono::steady_clock::now() + 30s;
  while (peer->Ask("stats").value_or("messages 0").starts_with("messages 0") &&
         std::chrono::steady_clock::now() < linked) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(ChrLampLit(), false) << "CHR lamp lit before any press";

  // DATE is taken and acknowledged by one write of 0, and only one: the byte stays 0 and no
  // further write follows while the clock keeps exchanging.
  const int writes_before = WritesSoFar(*peer);
  ASSERT_GE(writes_before, 0);
  EXPECT_EQ(peer->Ask("press " + std::to_string(ButtonDate)), "ok");
  EXPECT_EQ(AskUntil(*peer, "read 0x66C0 1", "00", 30s), "00");
  std::this_thread::sleep_for(2s);  // two latch clearings: a repeated acknowledgement would show
  EXPECT_EQ(WritesSoFar(*peer), writes_before + 1);

  // CHR starts the chronograph: its lamp changes every second.
  EXPECT_EQ(peer->Ask("press " + std::to_string(ButtonChr)), "ok");
  EXPECT_EQ(AskUntil(*peer, "read 0x66C0 1", "00", 30s), "00");
  const LampWatch lamp = WatchChrLamp(4500ms * TimeScale());
  EXPECT_TRUE(lamp.seen_lit);
  EXPECT_TRUE(lamp.seen_dark);
  EXPECT_GE(lamp.changes, 3) << "the CHR lamp does not blink; peer: "
                             << peer->Ask("stats").value_or("no answer") << ", link lamp "
                             << (LinkLampLit().value_or(false) ? "lit" : "dark");

  ASSERT_TRUE(testing::RequestClose(kTitle));
  EXPECT_EQ(clock->Wait(60s), 0);
  EXPECT_EQ(testing::ReadWholeFile(directory + "\\Korbelin.ini"),
            "[system]\r\nlight = 0\r\nPosWindowX = 120\r\nPosWindowY = 90\r\n"
            "OffsetPush = $66C0\r\n");
}

// Above every other window wherever it opens: at its saved corner, and where the window system
// places it. Neither opening nor showing a window puts it on top on Windows: SDL does so when it
// places the window itself, and when the pointer enters it, so the pointer is kept away.
TEST_F(ClockProgramTest, StaysOnTopAtItsSavedCornerAndWhereTheSystemPlacesIt) {
  const struct {
    const char* name;
    int x, y;
  } cases[] = {{"a saved corner", 120, 90}, {"left to the window system", -65535, -65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::MovePointerToTheScreensLastPixel());
    ASSERT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini",
                                        "[system]\r\nlight=1\r\nPosWindowX=" + std::to_string(c.x) +
                                            "\r\nPosWindowY=" + std::to_string(c.y) +
                                            "\r\nOffsetPush=$9000\r\n"));
    auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
    ASSERT_NE(clock, nullptr);
    auto window = testing::WaitForWindow(kTitle, 60s);
    ASSERT_TRUE(window.has_value()) << "no window \"" << kTitle << "\"";
    // The program puts the window on top after showing it: give it time to.
    const auto settled = std::chrono::steady_clock::now() + 10s;
    while (window && !window->topmost && std::chrono::steady_clock::now() < settled) {
      std::this_thread::sleep_for(50ms);
      window = testing::WaitForWindow(kTitle, 1s);
    }
    ASSERT_TRUE(window.has_value());
    EXPECT_TRUE(window->topmost);
    ASSERT_TRUE(testing::RequestClose(kTitle));
    EXPECT_EQ(clock->Wait(60s), 0);
  }
}

// On a display scaled to 150 % the clock is still 438 x 438 screen pixels, drawn unscaled: its
// lamps lie at their own pixels. A program that does not declare itself aware of the scale
// would be stretched by Windows to 657 x 657, and blurred. (Wine 8 stretches no program and
// counts every one per-monitor aware, so under Wine this guards the size, the corner and the
// pixels, not the declaration; the release test reads that.)
TEST_F(ClockProgramTest, WithoutSettingsOrSimulatorWritesTheDefaultsAtClose) {
  const testing::ScopedDisplayScale scale(144);
  ASSERT_TRUE(scale.Set());
  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  ASSERT_NE(clock, nullptr);
  // Without settings the outer corner is at (0, 0) from the first showing on, whatever the
  // frame's size at this scale.
  const std::vector<testing::ScreenCorner> corners = testing::WatchWindowCorners(kTitle, 60s, 2s);
  ASSERT_FALSE(corners.empty()) << "no window \"" << kTitle << "\"";
  for (const testing::ScreenCorner& corner : corners) {
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
  }
  const auto window = testing::WaitForWindow(kTitle, 60s);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ(window->client_width, 438);
  EXPECT_EQ(window->client_height, 438);
  EXPECT_EQ(window->dpi_awareness, 2) << "not per-monitor DPI aware";
  // No simulator: the link-down lamp glows at its place, the CHR lamp beside it stays dark.
  const auto lamp_lit = std::chrono::steady_clock::now() + 30s;
  while (LinkLampLit() != true && std::chrono::steady_clock::now() < lamp_lit)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(LinkLampLit(), true);
  EXPECT_EQ(ChrLampLit(), false);
  EXPECT_FALSE(testing::ReadWholeFile(directory + "\\Korbelin.ini").has_value());
  ASSERT_TRUE(testing::RequestClose(kTitle));
  EXPECT_EQ(clock->Wait(60s), 0);
  const auto written = testing::ReadWholeFile(directory + "\\Korbelin.ini");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->size(), 73u) << *written;
  EXPECT_TRUE(written->starts_with("[system]\r\nlight = 1\r\n")) << *written;
  EXPECT_TRUE(written->ends_with("OffsetPush = $9000\r\n")) << *written;
}

// At rest the clock presents only when its picture changes, yet its dial is never gone for more
// than about a second: painted over, only the safety net brings it back; covered by another
// window and uncovered, or minimised and restored, it is back at once, well before the net would
// bring it. Each of those starts right after a present of the net, whose next one is then a
// second away, and is tried three times, so that a dial brought back by the net fails.
TEST_F(ClockProgramTest, DialComesBackWithinASecondWhateverHidItAtRest) {
  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(testing::WaitForWindow(kTitle, 60s).has_value()) << "no window \"" << kTitle << "\"";
  const auto lamp_lit = std::chrono::steady_clock::now() + 30s;
  while (LinkLampLit() != true && std::chrono::steady_clock::now() < lamp_lit)
    std::this_thread::sleep_for(100ms);
  ASSERT_EQ(LinkLampLit(), true) << "no dial at start-up";
  // The net's second and slack for a shared machine; an exposure is answered at the next pass,
  // given longer where every frame is slow, but always well inside the net's second.
  const auto net_limit = 1500ms * TimeScale();
  const auto event_limit = std::min<std::chrono::milliseconds>(400ms * TimeScale(), 700ms);
  const auto dial_back = [&](std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (LinkLampLit() != true && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    return LinkLampLit() == true;
  };
  const auto hide_the_lamp = [] {
    return testing::PaintClient(kTitle, LinkLampX, LinkLampY, 30, 30, {0, 0, 255}) &&
           LinkLampLit() == false;
  };

  ASSERT_TRUE(hide_the_lamp());
  EXPECT_TRUE(dial_back(net_limit)) << "painted over";
  const struct {
    const char* name;
    bool (*hide)();
  } cases[] = {
      {"covered and uncovered", [] { return testing::CoverClient(kTitle, 200ms); }},
      {"minimised and restored", [] { return testing::MinimiseAndRestore(kTitle, 10s); }},
  };
  for (const auto& c : cases) {
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(::testing::Message() << c.name << ", round " << round);
      ASSERT_TRUE(hide_the_lamp());
      ASSERT_TRUE(dial_back(net_limit)) << "painted over";  // just presented by the net
      ASSERT_TRUE(hide_the_lamp());
      ASSERT_TRUE(c.hide()) << "not done, or the window is still hidden";
      EXPECT_TRUE(dial_back(event_limit)) << "not back within " << event_limit.count() << " ms";
    }
  }

  ASSERT_TRUE(testing::RequestClose(kTitle));
  EXPECT_EQ(clock->Wait(60s), 0);
}

// Size and Frame from the settings file: the client area's side in physical pixels (at a 150 %
// display scale too, and larger than the screen), with the title bar and border or with none,
// the dial's own corner at the saved place; anywhere on a frameless dial is where the window is
// dragged from; and it still closes as a window does, whichever way it is asked to.
TEST_F(ClockProgramTest, SizeAndFrameFromTheSettingsFileAndEveryWayToClose) {
  const testing::ScopedDisplayScale scale(144);
  ASSERT_TRUE(scale.Set());
  const struct {
    int side;
    int frame;
    testing::CloseWay close;
  } cases[] = {
      {150, 0, testing::CloseWay::AltF4},
      {657, 1, testing::CloseWay::CloseMessage},
      // Larger than the screen, with more than half of the dial on it: opened at its corner.
      {1200, 0, testing::CloseWay::TaskbarClose},
      {300, 0, testing::CloseWay::CloseMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Size " << c.side << ", Frame " << c.frame);
    const std::string settings =
        "[system]\r\nlight = 1\r\nPosWindowX = 120\r\nPosWindowY = 90\r\n"
        "OffsetPush = $9000\r\nSize = " +
        std::to_string(c.side) + "\r\nFrame = " + std::to_string(c.frame) + "\r\n";
    ASSERT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini", settings));
    auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
    ASSERT_NE(clock, nullptr);
    const std::vector<testing::ScreenCorner> corners = testing::WatchWindowCorners(kTitle, 60s, 2s);
    ASSERT_FALSE(corners.empty()) << "no window \"" << kTitle << "\"";
    for (const testing::ScreenCorner& corner : corners) {
      EXPECT_EQ(corner.x, 120);
      EXPECT_EQ(corner.y, 90);
    }
    const auto window = testing::WaitForWindow(kTitle, 60s);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->client_width, c.side);
    EXPECT_EQ(window->client_height, c.side);
    EXPECT_EQ(window->caption, c.frame == 1);
    EXPECT_TRUE(window->system_menu);
    EXPECT_FALSE(window->minimize_box);
    EXPECT_FALSE(window->maximize_box);
    EXPECT_FALSE(window->sizing_border);
    EXPECT_EQ(window->dpi_awareness, 2) << "not per-monitor DPI aware";
    if (c.frame == 0) {
      EXPECT_EQ(window->outer_width, c.side) << "a frame around the dial";
      EXPECT_EQ(window->outer_height, c.side) << "a frame around the dial";
    }
    constexpr int kHitClient = 1, kHitCaption = 2;
    // The dial above the upper readout drags a window without a frame; the CHR lamp (at about
    // 59 % across, 85 % down) is a button, clicked, in either.
    EXPECT_EQ(testing::HitTestAt(kTitle, c.side / 2, c.side / 6),
              c.frame == 0 ? kHitCaption : kHitClient);
    EXPECT_EQ(testing::HitTestAt(kTitle, c.side * 59 / 100, c.side * 85 / 100), kHitClient);
    ASSERT_TRUE(testing::RequestClose(kTitle, c.close));
    EXPECT_EQ(clock->Wait(60s), 0);
    const auto written = testing::ReadWholeFile(directory + "\\Korbelin.ini");
    EXPECT_EQ(written, settings);
  }
}

}  // namespace
}  // namespace vestrano
