// The whole program under an X display with a window manager: its window, a close request, a
// termination request, and the start-up failure message when no drawing surface can be had.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/program_fixture.h"
#include "tests/support/child_process.h"

namespace vestrano {
namespace {

using ::testing::ReadFile;
using ::testing::WindowInfo;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ChildProcess;
using ::testing::CommandOutput;
using testing::ExitLimit;
using testing::FreshFolder;
using testing::OuterCorner;
using testing::SettingsAtCorner;
using testing::SettingValue;
using testing::StartLimit;
using ::testing::WaitForWindow;
using testing::WindowTitle;

class ProgramProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
    directory_ = FreshFolder("vestrano_program_test_" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { fs::remove_all(directory_); }

  void WriteSettings(const std::string& text) { testing::WriteSettings(directory_, text); }

  // Alt+F4 makes the window manager send the close request (WM_DELETE_WINDOW); the program
  // ends with 0.
  static void CloseWithAltF4(ChildProcess& program, const std::string& window) {
    CommandOutput("xdotool windowactivate --sync " + window + " key alt+F4");
    const auto exit_code = program.WaitForExit(ExitLimit);
    ASSERT_TRUE(exit_code.has_value()) << "still running after the close request";
    EXPECT_EQ(*exit_code, 0);
  }

  fs::path directory_;
};

TEST_F(ProgramProcess, OpensItsWindowOnTopAndEndsWithZeroOnACloseRequest) {
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  ASSERT_TRUE(program.Started());
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty()) << "no window titled \"" << WindowTitle << "\"";

  EXPECT_EQ(WindowInfo(window, "Width"), 438);
  EXPECT_EQ(WindowInfo(window, "Height"), 438);
  // No settings file: the outer frame's corner is at (0, 0), the client area inside it.
  EXPECT_EQ(
      WindowInfo(window, "Absolute upper-left X") - WindowInfo(window, "Relative upper-left X"), 0);
  EXPECT_EQ(
      WindowInfo(window, "Absolute upper-left Y") - WindowInfo(window, "Relative upper-left Y"), 0);
  EXPECT_NE(CommandOutput("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
            std::string::npos);
  EXPECT_NE(CommandOutput("xprop -id " + window + " _NET_WM_ICON").find("Icon (48 x 48)"),
            std::string::npos);

  ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(program, window));
}

TEST_F(ProgramProcess, OpensAtTheSavedCornerAndSavesWhereTheLastMoveLeftIt) {
  WriteSettings(SettingsAtCorner(100, 50));
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(OuterCorner(window), std::make_pair(100, 50));

  for (const auto& [x, y] : {std::make_pair(420, 130), std::make_pair(300, 200)}) {
    CommandOutput("xdotool windowmove --sync " + window + " " + std::to_string(x) + " " +
                  std::to_string(y));
    EXPECT_EQ(OuterCorner(window), std::make_pair(x, y));
  }
  ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(program, window));
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), 300) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 200) << saved;
}

// Watches, from before the program starts, where every window mapped on the screen lies: an X
// client (xev) that takes the root window's substructure events, so that a window shown first
// somewhere else and moved after cannot slip between two looks.
class ScreenWatch {
 public:
  explicit ScreenWatch(const fs::path& log) : log_(log) {
    const std::string pid = CommandOutput("xev -root -event substructure -event property > '" +
                                          log_.string() + "' 2>&1 & echo $!");
    pid_ = std::atoi(pid.c_str());
    // Watching once a change of the root's own properties shows up in the log.
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (ReadFile(log_).find("PropertyNotify") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      CommandOutput("xprop -root -f VESTRANO_TEST_MARK 8s -set VESTRANO_TEST_MARK watching");
      std::this_thread::sleep_for(50ms);
    }
  }
  ~ScreenWatch() {
    if (pid_ > 0) CommandOutput("kill " + std::to_string(pid_));
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool Watching() const { return ReadFile(log_).find("PropertyNotify") != std::string::npos; }

  // Each place the window was seen at while mapped, from its first map on: the window itself
  // while it is a child of the root, or the frame the window manager put it in.
  std::vector<std::pair<int, int>> PlacesShown(const std::string& window) const {
    std::istringstream log(ReadFile(log_));
    std::vector<std::string> events;
    for (std::string line; std::getline(log, line);) {
      if (line.empty()) continue;
      if (line[0] != ' ' || events.empty()) {
        events.push_back(line);
      } else {
        events.back() += line;
      }
    }
    const std::regex subject("(?:event|parent) 0x[0-9a-f]+, window (0x[0-9a-f]+)");
    const std::regex place("\\((-?\\d+),(-?\\d+)\\)");
    const std::regex new_parent("window 0x[0-9a-f]+, parent (0x[0-9a-f]+)");
    std::set<std::string> watched = {window}, mapped;
    std::map<std::string, std::pair<int, int>> at;
    std::vector<std::pair<int, int>> shown;
    for (const std::string& event : events) {
      std::smatch who, where, parent;
      if (!std::regex_search(event, who, subject)) continue;
      const std::string id = who[1];
      if (std::regex_search(event, where, place))
        at[id] = {std::stoi(where[1]), std::stoi(where[2])};
      if (event.starts_with("ReparentNotify") && id == window &&
          std::regex_search(event, parent, new_parent))
        watched.insert(parent[1]);
      if (event.starts_with("MapNotify")) mapped.insert(id);
      if (event.starts_with("UnmapNotify")) mapped.erase(id);
      const bool moved_or_mapped =
          event.starts_with("MapNotify") || event.starts_with("ConfigureNotify");
      if (moved_or_mapped && watched.contains(id) && mapped.contains(id) && at.contains(id))
        shown.push_back(at[id]);
    }
    return shown;
  }

 private:
  fs::path log_;
  int pid_ = -1;
};

// Shown only once it is where it belongs: no first appearance elsewhere, no jump after.
TEST_F(ProgramProcess, AppearsOnlyAtTheSavedCorner) {
  WriteSettings(SettingsAtCorner(140, 70));
  const ScreenWatch watch(directory_ / "screen.log");
  ASSERT_TRUE(watch.Watching()) << "xev does not report the root's events";
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(1s);  // whatever opening the window caused has reached the log
  const std::vector<std::pair<int, int>> shown = watch.PlacesShown(window);
  ASSERT_FALSE(shown.empty()) << "the window's map was not seen";
  for (const auto& corner : shown) EXPECT_EQ(corner, std::make_pair(140, 70));
  program.Signal(SIGTERM);
  ASSERT_TRUE(program.WaitForExit(ExitLimit).has_value());
}

TEST_F(ProgramProcess, TerminationRequestEndsItLikeAClose) {
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  ASSERT_FALSE(WaitForWindow(WindowTitle, StartLimit).empty());
  program.Signal(SIGTERM);
  const auto exit_code = program.WaitForExit(ExitLimit);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 0);
}

TEST_F(ProgramProcess, NoDrawingSurfaceShowsTheMessageAndEndsWithZeroLeavingSettingsAlone) {
  const std::string settings =
      "[system]\nlight=0\nPosWindowX=12\nPosWindowY=34\nOffsetPush=0x66C0\n";
  WriteSettings(settings);
  // A renderer this SDL does not have: the surface cannot be opened, as on a machine without it.
  ChildProcess program(VESTRANO_PROGRAM, directory_, {{"SDL_RENDER_DRIVER", "no-such-renderer"}});
  const std::string box = WaitForWindow("Erreur", StartLimit);
  ASSERT_FALSE(box.empty()) << "no message box titled \"Erreur\"";
  EXPECT_FALSE(program.WaitForExit(200ms).has_value()) << "ended before the box was dismissed";

  CommandOutput("xdotool windowactivate --sync " + box + " key Return");
  const auto exit_code = program.WaitForExit(ExitLimit);
  ASSERT_TRUE(exit_code.has_value()) << "still running after the box was dismissed";
  EXPECT_EQ(*exit_code, 0);
  EXPECT_EQ(ReadFile(directory_ / "Korbelin.ini"), settings);
}

// An X display number with no server behind it: neither its socket nor its lock file exists.
std::string MissingDisplay() {
  for (int number = 600; number < 700; ++number) {
    const std::string n = std::to_string(number);
    if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return ":" + n;
  }
  return {};
}

// No screen to show the window on (the X server is not there yet, or refuses the connection):
// SDL would fall back to a driver that draws nowhere, and the clock would run unseen for good,
// holding its settings. It tries again for a few seconds, then says so where it can (no box
// without a display: standard error) and ends as when it has no drawing surface.
TEST_F(ProgramProcess, WithoutADisplaySaysSoOnStandardErrorAndEndsWithZeroLeavingSettingsAlone) {
  const std::string settings =
      "[system]\nlight=0\nPosWindowX=12\nPosWindowY=34\nOffsetPush=0x66C0\n";
  WriteSettings(settings);
  const std::string display = MissingDisplay();
  ASSERT_FALSE(display.empty());
  // Bounded by timeout(1): a clock that never ends shows as its code 124.
  const std::string output =
      CommandOutput("cd '" + directory_.string() +
                    "' && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display +
                    " timeout -s KILL 30 " VESTRANO_PROGRAM " 2>&1; echo \"exit $?\"");
  EXPECT_TRUE(output.ends_with("exit 0\n")) << output;
  EXPECT_NE(output.find("Erreur"), std::string::npos) << output;
  EXPECT_NE(output.find("Impossible d'ouvrir un écran dans la fenêtre!"), std::string::npos)
      << output;
  EXPECT_EQ(ReadFile(directory_ / "Korbelin.ini"), settings);
}

// An X server of the test's own on a display number, from construction until destruction.
class OwnXServer {
 public:
  explicit OwnXServer(const std::string& display) : display_(display) {
    pid_ = std::atoi(CommandOutput("Xvfb " + display_ +
                                   " -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & echo $!")
                         .c_str());
  }
  ~OwnXServer() {
    if (pid_ > 0) CommandOutput("kill " + std::to_string(pid_));
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // Whether a window of this title is on the server, looking until `limit` passes.
  bool ShowsWindowWithin(const std::string& title, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      const std::string tree =
          CommandOutput("DISPLAY=" + display_ + " xwininfo -root -tree 2>/dev/null");
      if (tree.find(" \"" + title + "\":") != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  std::string display_;
  int pid_ = -1;
};

// A clock started before its X server is up (with the session, or while the server is slow to
// take connections) waits for it, and opens its window there.
TEST_F(ProgramProcess, OpensItsWindowOnADisplayThatComesUpWhileItWaits) {
  const std::string display = MissingDisplay();
  ASSERT_FALSE(display.empty());
  ChildProcess program(VESTRANO_PROGRAM, directory_,
                       {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}});
  std::this_thread::sleep_for(500ms);  // well within the clock's few seconds of waiting
  const OwnXServer server(display);
  EXPECT_TRUE(server.ShowsWindowWithin(WindowTitle, StartLimit));
  EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "ended without its window";
  program.Signal(SIGTERM);
  const auto exit_code = program.WaitForExit(ExitLimit);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 0);
}

// A driver named in the environment that draws nowhere is refused too; here the display is
// there, so the message comes as the box.
TEST_F(ProgramProcess, ADriverThatDrawsNowhereIsRefusedWithTheMessageBox) {
  for (const char* driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    ChildProcess program(VESTRANO_PROGRAM, directory_, {{"SDL_VIDEODRIVER", driver}});
    const std::string box = WaitForWindow("Erreur", StartLimit);
    ASSERT_FALSE(box.empty()) << "no message box titled \"Erreur\"";
    CommandOutput("xdotool windowactivate --sync " + box + " key Return");
    const auto exit_code = program.WaitForExit(ExitLimit);
    ASSERT_TRUE(exit_code.has_value()) << "still running after the box was dismissed";
    EXPECT_EQ(*exit_code, 0);
    EXPECT_FALSE(fs::exists(directory_ / "Korbelin.ini"));
  }
}

// The root window's size.
std::pair<int, int> ScreenSize() {
  const std::string root = CommandOutput("xwininfo -root");
  std::smatch width, height;
  if (!std::regex_search(root, width, std::regex("\\sWidth:\\s+(\\d+)")) ||
      !std::regex_search(root, height, std::regex("\\sHeight:\\s+(\\d+)")))
    return {0, 0};
  return {std::stoi(width[1]), std::stoi(height[1])};
}

// The frame the window manager put around the window: left, right, top, bottom.
std::array<int, 4> FrameExtents(const std::string& window) {
  const std::string text = CommandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS");
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("(\\d+), (\\d+), (\\d+), (\\d+)"))) return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// A saved corner that would leave less than half of the dial on the screen opens with the whole
// window on it, moved no further than that takes; the file keeps the saved corner all the same,
// so the clock is back there when the display is.
TEST_F(ProgramProcess, ASavedCornerOffTheScreenOpensWhollyOnItAndIsSavedBackUnchanged) {
  const auto [screen_width, screen_height] = ScreenSize();
  ASSERT_GT(screen_width, 438);
  constexpr int Keep = -1;  // the saved coordinate itself
  constexpr int Far = -2;   // as far along as the whole window stays on the screen
  const struct {
    const char* name;
    long long x, y;
    int shown_x, shown_y;
  } cases[] = {
      {"beyond the right edge", 3000, 100, Far, Keep},
      {"beyond the left edge", -3000, 100, 0, Keep},
      {"above the top", 100, -2000, Keep, 0},
      {"below the bottom", 100, 3000, Keep, Far},
      {"most of the dial on the screen", screen_width - 300, 100, Keep, Keep},
      {"less than half of the dial on the screen", screen_width - 100, 100, Far, Keep},
      {"the 32-bit extremes", -2147483648LL, 2147483647LL, 0, Far},
      {"SDL's undefined and centred values", 0x1FFF0000, 0x2FFF0000, Far, Far},
      {"an ordinary corner on the screen", 120, 80, Keep, Keep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(SettingsAtCorner(c.x, c.y));
    ChildProcess program(VESTRANO_PROGRAM, directory_);
    const std::string window = WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(1s);  // the frame loop takes what opening the window caused
    const auto [left, right, top, bottom] = FrameExtents(window);
    const int outer_width = left + 438 + right, outer_height = top + 438 + bottom;
    const auto expected = [](long long saved, int shown, int far) {
      return shown == Keep ? saved : shown == Far ? far : shown;
    };
    EXPECT_EQ(OuterCorner(window),
              std::make_pair(int(expected(c.x, c.shown_x, screen_width - outer_width)),
                             int(expected(c.y, c.shown_y, screen_height - outer_height))));
    program.Signal(SIGTERM);
    const auto exit_code = program.WaitForExit(ExitLimit);
    ASSERT_TRUE(exit_code.has_value());
    EXPECT_EQ(*exit_code, 0);
    const std::string saved = ReadFile(directory_ / "Korbelin.ini");
    EXPECT_EQ(SettingValue(saved, "PosWindowX"), c.x) << saved;
    EXPECT_EQ(SettingValue(saved, "PosWindowY"), c.y) << saved;
  }
}

// Left to the window system, the window is somewhere wholly on the screen, and the file keeps
// leaving it to the window system.
TEST_F(ProgramProcess, ACornerLeftToTheWindowSystemStaysSo) {
  const auto [screen_width, screen_height] = ScreenSize();
  WriteSettings(SettingsAtCorner(-65535, 100));
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(1s);
  const auto [x, y] = OuterCorner(window);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + 438, screen_width);
  EXPECT_LE(y + 438, screen_height);
  program.Signal(SIGTERM);
  ASSERT_TRUE(program.WaitForExit(ExitLimit).has_value());
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), -65535) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 100) << saved;
}

// The builder moves the clock after it was kept on the screen: that place is saved.
TEST_F(ProgramProcess, AMoveAfterTheClockKeptItOnTheScreenIsSaved) {
  WriteSettings(SettingsAtCorner(5000, 4000));
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(500ms);
  CommandOutput("xdotool windowmove --sync " + window + " 300 200");
  EXPECT_EQ(OuterCorner(window), std::make_pair(300, 200));
  ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(program, window));
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), 300) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 200) << saved;
}

}  // namespace
}  // namespace vestrano

namespace vestrano {
namespace {

// Turns the mouse wheel over the dial with Ctrl held, `turns` notches up (positive) or down.
void TurnWheelWithCtrl(const std::string& window, int turns) {
  std::string clicks;
  for (int i = 0; i < std::abs(turns); ++i) clicks += turns > 0 ? " click 4" : " click 5";
  CommandOutput("xdotool windowactivate --sync " + window + " mousemove --window " + window +
                " 100 100 keydown ctrl" + clicks + " keyup ctrl");
}

// Waits until the window's client area has this side; the side seen last.
int WaitForSide(const std::string& window, int side) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  int width = WindowInfo(window, "Width");
  while (width != side && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    width = WindowInfo(window, "Width");
  }
  return width;
}

TEST_F(ProgramProcess, CtrlAndTheWheelOverTheDialResizeItAtItsCorner) {
  WriteSettings(SettingsAtCorner(100, 50));
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(500ms);
  TurnWheelWithCtrl(window, 2);
  EXPECT_EQ(WaitForSide(window, 456), 456);  // 438, then 2 % more twice
  EXPECT_EQ(WindowInfo(window, "Height"), 456);
  EXPECT_EQ(OuterCorner(window), std::make_pair(100, 50));
  TurnWheelWithCtrl(window, -3);
  EXPECT_EQ(WaitForSide(window, 429), 429);
  EXPECT_EQ(OuterCorner(window), std::make_pair(100, 50));
  // Without Ctrl the wheel changes nothing.
  CommandOutput("xdotool mousemove --window " + window + " 100 100 click 4 click 4");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(WindowInfo(window, "Width"), 429);
  ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(program, window));
}

// The side set while running is saved, and the next start opens at it. (The settings file
// writes the key back; the window gives it the side in effect.)
TEST_F(ProgramProcess, TheSideSetWhileRunningIsSavedAndOpenedAgain) {
  WriteSettings(SettingsAtCorner(100, 50));
  {
    ChildProcess program(VESTRANO_PROGRAM, directory_);
    const std::string window = WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(window.empty());
    std::this_thread::sleep_for(500ms);
    TurnWheelWithCtrl(window, -1);
    ASSERT_EQ(WaitForSide(window, 429), 429);
    CommandOutput("xdotool windowactivate --sync " + window + " key alt+F4");
    ASSERT_TRUE(program.WaitForExit(ExitLimit).has_value());
  }
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "Size"), 429) << saved;
  ChildProcess again(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(WaitForSide(window, 429), 429);
  again.Signal(SIGTERM);
  ASSERT_TRUE(again.WaitForExit(ExitLimit).has_value());
}

// Size and Frame from the settings file: the client area's side, and without a frame the dial's
// own corner at the saved place; a drag on the dial moves it, the new corner is saved, and Alt+F4
// still closes it.
TEST_F(ProgramProcess, SizeAndFrameFromTheSettingsAndAFramelessWindowDraggedAndSaved) {
  WriteSettings(SettingsAtCorner(200, 150) + "Size = 150\r\nFrame = 0\r\n");
  ChildProcess program(VESTRANO_PROGRAM, directory_);
  const std::string window = WaitForWindow(WindowTitle, StartLimit);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(WindowInfo(window, "Width"), 150);
  EXPECT_EQ(WindowInfo(window, "Height"), 150);
  EXPECT_EQ(WindowInfo(window, "Absolute upper-left X"), 200);
  EXPECT_EQ(WindowInfo(window, "Absolute upper-left Y"), 150);
  EXPECT_NE(CommandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS").find("0, 0, 0, 0"),
            std::string::npos);

  // Above the upper readout, which is a button.
  CommandOutput("xdotool mousemove --sync 250 170 mousedown 1");
  std::this_thread::sleep_for(300ms);  // the clock takes the press and hands the drag over
  CommandOutput("xdotool mousemove --sync 300 230 mousemove --sync 350 250");
  std::this_thread::sleep_for(200ms);
  CommandOutput("xdotool mouseup 1");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(WindowInfo(window, "Absolute upper-left X"), 300);
  EXPECT_EQ(WindowInfo(window, "Absolute upper-left Y"), 230);

  ASSERT_NO_FATAL_FAILURE(CloseWithAltF4(program, window));
  const std::string saved = ReadFile(directory_ / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), 300) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 230) << saved;
  EXPECT_EQ(SettingValue(saved, "Size"), 150) << saved;
  EXPECT_EQ(SettingValue(saved, "Frame"), 0) << saved;
}

}  // namespace
}  // namespace vestrano
