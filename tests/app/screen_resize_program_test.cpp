// The whole program under Xvfb with a window manager while RandR changes the screen's size, as
// a resolution change or a monitor's own does: the clock, left with less than half of its dial
// on the smaller screen, is brought wholly onto it, goes back to the builder's place once the
// screen is large again, and saves the builder's place, not the one it was brought to.
#include <gtest/gtest.h>
#include <unistd.h>

// After gtest, whose names Xlib's macros (None, Bool) would otherwise replace.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/app/program_fixture.h"
#include "tests/support/child_process.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ChildProcess;
using testing::ExitLimit;
using testing::FreshFolder;
using ::testing::ReadFile;
using testing::SettingsAtCorner;
using testing::SettingValue;
using testing::StartLimit;
using ::testing::WaitForWindow;
using ::testing::WindowInfo;
using testing::WindowTitle;
using testing::Within;

constexpr auto FollowLimit = 10s;

struct Corner {
  int x = 0, y = 0;
  friend bool operator==(const Corner&, const Corner&) = default;
};

// The outer frame's corner and size on the screen.
struct Outline {
  int left = 0, top = 0, right = 0, bottom = 0;
};
Outline OutlineOf(const std::string& window) {
  const int left = WindowInfo(window, "Absolute upper-left X");
  const int top = WindowInfo(window, "Absolute upper-left Y");
  const int frame_left = WindowInfo(window, "Relative upper-left X");
  const int frame_top = WindowInfo(window, "Relative upper-left Y");
  return {left - frame_left, top - frame_top, left + WindowInfo(window, "Width") + frame_left,
          top + WindowInfo(window, "Height") + frame_left};
}

// The screen's size set through RandR, as xrandr sets it: a mode of that size made for the first
// output, shown on its CRTC, and the screen fitted to it. Back at the size it found when
// destroyed (the server also drops the mode, and with it the size, when the connection closes).
class ScreenSize {
 public:
  ScreenSize() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    resources_ = XRRGetScreenResourcesCurrent(display_, root_);
    if (!resources_ || resources_->noutput < 1 || resources_->ncrtc < 1) return;
    output_ = resources_->outputs[0];
    crtc_ = resources_->crtcs[0];
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources_, crtc_);
    if (!crtc) return;
    original_mode_ = crtc->mode;
    original_ = {int(crtc->width), int(crtc->height)};
    XRRFreeCrtcInfo(crtc);
  }
  ~ScreenSize() {
    if (original_mode_ != None) Show(original_mode_, original_.x, original_.y, 0, 0);
    if (resources_) XRRFreeScreenResources(resources_);
    if (display_) XCloseDisplay(display_);
  }
  ScreenSize(const ScreenSize&) = delete;
  ScreenSize& operator=(const ScreenSize&) = delete;

  bool Usable() const { return original_mode_ != None; }
  Corner Original() const { return original_; }

  // The screen's size kept, its monitor `width` x `height` with its top-left corner at (x, y).
  bool Shift(int width, int height, int x, int y) {
    return Show(NewMode(width, height), original_.x, original_.y, x, y);
  }

  bool Set(int width, int height) {
    if (width == original_.x && height == original_.y)
      return Show(original_mode_, width, height, 0, 0);
    return Show(NewMode(width, height), width, height, 0, 0);
  }

 private:
  RRMode NewMode(int width, int height) {
    XRRModeInfo info;
    std::memset(&info, 0, sizeof info);
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
    info.width = width;
    info.height = height;
    info.dotClock = 60ul * width * height;
    info.hTotal = width;
    info.vTotal = height;
    info.name = const_cast<char*>(name.c_str());
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(display_, root_, &info);
    XRRAddOutputMode(display_, output_, mode);
    return mode;
  }

  // Shrinking, the CRTC first, so that it always fits in the screen; growing, the screen first.
  bool Show(RRMode mode, int width, int height, int x, int y) {
    const bool grow = DisplayWidth(display_, 0) < width || DisplayHeight(display_, 0) < height;
    if (grow) Fit(width, height);
    const Status status = XRRSetCrtcConfig(display_, resources_, crtc_, CurrentTime, x, y, mode,
                                           RR_Rotate_0, &output_, 1);
    if (!grow) Fit(width, height);
    XSync(display_, False);
    return status == RRSetConfigSuccess;
  }
  void Fit(int width, int height) {
    XRRSetScreenSize(display_, root_, width, height, width * 254 / 960, height * 254 / 960);
    XSync(display_, False);
    // Xlib's own record of the screen follows only a configuration event; asked directly.
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(display_, root_, &root, &x, &y, &w, &h, &border, &depth);
    ScreenOfDisplay(display_, 0)->width = static_cast<int>(w);
    ScreenOfDisplay(display_, 0)->height = static_cast<int>(h);
  }

  Display* display_ = nullptr;
  ::Window root_ = 0;
  XRRScreenResources* resources_ = nullptr;
  RROutput output_ = None;
  RRCrtc crtc_ = None;
  RRMode original_mode_ = None;
  Corner original_;
};

TEST(ScreenResizeProgram, ASmallerScreenBringsTheDialOnAndALargerOneBack) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
  ScreenSize screen;
  ASSERT_TRUE(screen.Usable()) << "the X server does not let RandR set the screen's size";
  ASSERT_GE(screen.Original().x, 1200);
  ASSERT_GE(screen.Original().y, 900);
  const fs::path directory = FreshFolder("vestrano_screen_resize_" + std::to_string(::getpid()));
  testing::WriteSettings(directory, SettingsAtCorner(700, 400));

  {
    ChildProcess program(VESTRANO_PROGRAM, directory);
    const std::string window = WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Within([&] { return OutlineOf(window).left == 700; }, StartLimit));

    // At 800 x 600 the dial at (700, 400) shows its top-left corner only.
    ASSERT_TRUE(screen.Set(800, 600));
    const auto whole_on_screen = [&] {
      const Outline o = OutlineOf(window);
      return o.left >= 0 && o.top >= 0 && o.right <= 800 && o.bottom <= 600;
    };
    EXPECT_TRUE(Within(whole_on_screen, FollowLimit))
        << "at " << OutlineOf(window).left << ", " << OutlineOf(window).top;

    ASSERT_TRUE(screen.Set(screen.Original().x, screen.Original().y));
    EXPECT_TRUE(Within(
        [&] { return OutlineOf(window).left == 700 && OutlineOf(window).top == 400; }, FollowLimit))
        << "at " << OutlineOf(window).left << ", " << OutlineOf(window).top;

    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(ExitLimit).has_value());
  }
  const std::string saved = ReadFile(directory / "Korbelin.ini");
  EXPECT_EQ(SettingValue(saved, "PosWindowX"), 700) << saved;
  EXPECT_EQ(SettingValue(saved, "PosWindowY"), 400) << saved;
  fs::remove_all(directory);
}

// The monitor moves within the screen, as when an output is plugged in to its left and the layout
// shifts: the dial, left off every monitor though still on the screen, is brought onto the
// monitor where it now lies.
TEST(ScreenResizeProgram, AMonitorShiftedWithinTheScreenTakesTheDialAlong) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
  ScreenSize screen;
  ASSERT_TRUE(screen.Usable()) << "the X server does not let RandR set the screen's size";
  const Corner monitor = screen.Original();
  const fs::path directory = FreshFolder("vestrano_screen_shift_" + std::to_string(::getpid()));
  testing::WriteSettings(directory, SettingsAtCorner(100, 100));
  {
    ChildProcess program(VESTRANO_PROGRAM, directory);
    const std::string window = WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Within([&] { return OutlineOf(window).left == 100; }, StartLimit));

    // The monitor now spans x 640 to the screen's right edge; nothing shows at x 0 to 640.
    ASSERT_TRUE(screen.Shift(monitor.x - 640, monitor.y, 640, 0));
    const auto on_the_monitor = [&] {
      const Outline o = OutlineOf(window);
      return o.left >= 640 && o.top >= 0 && o.right <= monitor.x && o.bottom <= monitor.y;
    };
    EXPECT_TRUE(Within(on_the_monitor, FollowLimit))
        << "at " << OutlineOf(window).left << ", " << OutlineOf(window).top;
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(ExitLimit).has_value());
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace vestrano
