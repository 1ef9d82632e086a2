// The whole program under an X display, pressed as a pilot without cockpit hardware presses it:
// clicks on the upper readout and the lamps and the digit keys, sent by xdotool, and what the
// readouts then show read back off the screen. Without a frame a click on a lamp presses it and
// does not move the window; with Click = 0 clicks and keys press nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/program_fixture.h"
#include "tests/app/stand_in_window.h"
#include "tests/faults/clock_readouts.h"
#include "tests/faults/clock_window.h"
#include "tests/support/child_process.h"

namespace vestrano {
namespace {

using ::testing::ReadFile;
using ::testing::WindowInfo;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::ChildProcess;
using ::testing::CommandOutput;
using vestrano::testing::ClockWindow;
using vestrano::testing::ExitLimit;
using vestrano::testing::FreshFolder;
using vestrano::testing::StandInWindow;
using vestrano::testing::StartLimit;
using vestrano::testing::WindowTitle;

// How long a press may take to show: the next pass, and a slow shared machine.
constexpr auto ShowLimit = 3s;

std::string Upper(ClockWindow& window) { return vestrano::testing::UpperReadout(window); }
std::string Lower(ClockWindow& window) { return vestrano::testing::LowerReadout(window); }

// Whether the readout reads `text` within `limit`; it is looked at every 50 ms.
bool ReadsWithin(const std::function<std::string()>& read, const std::string& text,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (read() == text) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// Whether the readout keeps reading `text` for all of `span`.
bool KeepsReading(const std::function<std::string()>& read, const std::string& text,
                  std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (read() != text) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(1900 + local.tm_year);
}

class DialPressesProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-display";
    directory_ = FreshFolder("vestrano_dial_presses_" + std::to_string(::getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    window_.reset();
    program_.reset();
    fs::remove_all(directory_);
  }

  // Starts the clock on `settings` (the lines after "[system]") and waits for its first frame:
  // an upper readout of four digits.
  void Start(const std::string& settings) {
    std::ofstream(directory_ / "Korbelin.ini", std::ios::binary)
        << "[system]\r\nPosWindowX=100\r\nPosWindowY=50\r\n"
        << settings;
    program_ = std::make_unique<ChildProcess>(VESTRANO_PROGRAM, directory_);
    id_ = ::testing::WaitForWindow(WindowTitle, StartLimit);
    ASSERT_FALSE(id_.empty());
    window_ = ClockWindow::Find(WindowTitle, StartLimit);
    ASSERT_TRUE(window_);
    CommandOutput("xdotool windowactivate --sync " + id_);
  }

  // Clicks at client pixel (x, y), held for `held`.
  void Click(int x, int y, std::chrono::milliseconds held = 50ms) {
    CommandOutput("xdotool mousemove --window " + id_ + " " + std::to_string(x) + " " +
                  std::to_string(y) + " mousedown 1");
    std::this_thread::sleep_for(held);
    CommandOutput("xdotool mouseup 1");
  }
  void Key(const std::string& key) {
    CommandOutput("xdotool windowactivate --sync " + id_ + " key " + key);
  }

  // Asks the window manager to activate window `id`, as the taskbar or a pager asks it, and
  // waits until it has (within a limit, so that a window that never takes it fails the test).
  void Activate(const std::string& id) {
    CommandOutput("timeout 20 xdotool windowactivate --sync " + id + " 2>/dev/null");
  }

  // A window standing in for the simulator, beside the clock, with the keyboard.
  std::unique_ptr<StandInWindow> OpenSimulator() {
    auto simulator = StandInWindow::Open(700, 600, StartLimit);
    if (simulator) Activate(simulator->Id());
    return simulator;
  }

  std::string Close() {
    window_->RequestClose();
    const auto exit_code = program_->WaitForExit(ExitLimit);
    EXPECT_TRUE(exit_code.has_value());
    return ReadFile(directory_ / "Korbelin.ini");
  }

  std::function<std::string()> upper() {
    return [this] { return Upper(*window_); };
  }
  std::function<std::string()> lower() {
    return [this] { return Lower(*window_); };
  }

  fs::path directory_;
  std::unique_ptr<ChildProcess> program_;
  std::unique_ptr<ClockWindow> window_;
  std::string id_;
};

TEST_F(DialPressesProgram, ReadoutAndLampsAreButtonsAndSoAreTheDigitKeys) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_TRUE(ReadsWithin(lower(), "    ", StartLimit)) << Lower(*window_);
  const std::string year = ThisYear();

  // DATE on the upper readout: the lower readout shows the year; again, and it is blank.
  Click(200, 150);
  EXPECT_TRUE(ReadsWithin(lower(), year, ShowLimit)) << Lower(*window_);
  Click(200, 150);
  EXPECT_TRUE(ReadsWithin(lower(), "    ", ShowLimit)) << Lower(*window_);
  // Two quick clicks are two presses: the mode is back where it was, and a third shows the year.
  Click(200, 150, 10ms);
  Click(200, 150, 10ms);
  std::this_thread::sleep_for(300ms);  // the passes that take them
  EXPECT_TRUE(KeepsReading(lower(), "    ", 500ms)) << Lower(*window_);
  Click(200, 150);
  EXPECT_TRUE(ReadsWithin(lower(), year, ShowLimit)) << Lower(*window_);
  Key("2");
  EXPECT_TRUE(ReadsWithin(lower(), "    ", ShowLimit)) << Lower(*window_);

  // ET run/stop on its lamp, and the reset when it is held a second, with no run/stop after.
  Click(178, 373);
  EXPECT_TRUE(ReadsWithin(lower(), "0000", ShowLimit)) << Lower(*window_);
  Click(178, 373, 1500ms);
  EXPECT_TRUE(ReadsWithin(lower(), "    ", ShowLimit)) << Lower(*window_);
  EXPECT_TRUE(KeepsReading(lower(), "    ", 700ms)) << Lower(*window_);
  Key("3");
  EXPECT_TRUE(ReadsWithin(lower(), "0000", ShowLimit)) << Lower(*window_);
  Key("4");
  EXPECT_TRUE(ReadsWithin(lower(), "    ", ShowLimit)) << Lower(*window_);

  // CHR on its lamp and by key 1: start, stop, reset.
  Click(257, 373);
  EXPECT_TRUE(ReadsWithin(lower(), "0000", ShowLimit)) << Lower(*window_);
  Key("1");
  Key("1");
  EXPECT_TRUE(ReadsWithin(lower(), "    ", ShowLimit)) << Lower(*window_);

  // A click beside the buttons presses nothing.
  Click(215, 373);
  Click(200, 280);
  EXPECT_TRUE(KeepsReading(lower(), "    ", 500ms)) << Lower(*window_);

  const std::string saved = Close();
  EXPECT_EQ(saved.find("Click"), std::string::npos) << saved;
}

TEST_F(DialPressesProgram, ClickZeroLeavesTheButtonsToTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(Start("Click = 0\r\n"));
  ASSERT_TRUE(ReadsWithin(lower(), "    ", StartLimit)) << Lower(*window_);
  Click(200, 150);
  Click(178, 373);
  Click(257, 373);
  Key("2");
  Key("3");
  EXPECT_TRUE(KeepsReading(lower(), "    ", 1s)) << Lower(*window_);
  const std::string saved = Close();
  EXPECT_NE(saved.find("Click = 0\r\n"), std::string::npos) << saved;
}

// Without a frame at 150 pixels: a click on the CHR lamp (its picture scaled to about x 81 to 95,
// y 121 to 135) starts the chronograph, whose lamp lights at once, and the window stays where
// it is; a drag from elsewhere on the dial still moves it.
TEST_F(DialPressesProgram, FramelessLampClickPressesAndDoesNotMove) {
  ASSERT_NO_FATAL_FAILURE(Start("Size = 150\r\nFrame = 0\r\n"));
  std::this_thread::sleep_for(500ms);
  const int left = WindowInfo(id_, "Absolute upper-left X");
  const int top = WindowInfo(id_, "Absolute upper-left Y");
  const auto lamp_lit = [this] { return window_->Mean(86, 126, 4, 4).g > 180; };
  ASSERT_FALSE(lamp_lit());

  CommandOutput("xdotool mousemove --window " + id_ + " 88 128 mousedown 1");
  std::this_thread::sleep_for(300ms);
  CommandOutput("xdotool mousemove_relative --sync 40 30");
  std::this_thread::sleep_for(200ms);
  CommandOutput("xdotool mouseup 1");
  bool lit = false;
  for (int i = 0; i < 40 && !lit; ++i, std::this_thread::sleep_for(50ms)) lit = lamp_lit();
  EXPECT_TRUE(lit) << "the CHR lamp did not light";
  EXPECT_EQ(WindowInfo(id_, "Absolute upper-left X"), left);
  EXPECT_EQ(WindowInfo(id_, "Absolute upper-left Y"), top);

  CommandOutput("xdotool mousemove --window " + id_ + " 20 20 mousedown 1");
  std::this_thread::sleep_for(300ms);
  CommandOutput("xdotool mousemove_relative --sync 40 30");
  std::this_thread::sleep_for(200ms);
  CommandOutput("xdotool mouseup 1");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(WindowInfo(id_, "Absolute upper-left X"), left + 40);
  EXPECT_EQ(WindowInfo(id_, "Absolute upper-left Y"), top + 30);
  Close();
}

// Beside a simulator the clock has no keyboard focus: Ctrl and the wheel over its dial still size
// it. Here another clock has the focus, and takes the Ctrl key.
TEST_F(DialPressesProgram, CtrlAndTheWheelSizeTheDialWithoutTheKeyboardFocus) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  const fs::path other_directory = directory_ / "other";
  fs::create_directories(other_directory);
  std::ofstream(other_directory / "Korbelin.ini", std::ios::binary)
      << "[system]\r\nPosWindowX=700\r\nPosWindowY=50\r\nSize=200\r\n";
  ChildProcess other(VESTRANO_PROGRAM, other_directory);
  std::string other_id;
  const auto deadline = std::chrono::steady_clock::now() + StartLimit;
  while (other_id.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    for (std::istringstream ids(CommandOutput("xdotool search --name '^" + WindowTitle + "$'"));
         ids >> other_id;) {
      if (other_id != id_ && std::stoul(other_id) != std::stoul(id_, nullptr, 16)) break;
      other_id.clear();
    }
  }
  ASSERT_FALSE(other_id.empty());
  CommandOutput("xdotool windowactivate --sync " + other_id);
  std::this_thread::sleep_for(300ms);
  // Ctrl stays held until both turns have been taken: the clock reads it from the pointer's state
  // as it takes each turn, and a Ctrl let go before the second was taken left that one unsized.
  CommandOutput("xdotool mousemove --sync --window " + id_ +
                " 100 100 keydown ctrl click 4 click 4");
  int width = 0;
  const auto sized_by = std::chrono::steady_clock::now() + 20s;
  while ((width = WindowInfo(id_, "Width")) != 456 && std::chrono::steady_clock::now() < sized_by)
    std::this_thread::sleep_for(100ms);
  CommandOutput("xdotool keyup ctrl");
  EXPECT_EQ(width, 456);  // 438, then 2 % more twice
  EXPECT_EQ(WindowInfo(other_id, "Width"), 200);
  other.Signal(SIGTERM);
  other.WaitForExit(ExitLimit);
  Close();
}

// Whether two window ids ("0x...") name the same window.
bool SameWindow(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && std::stoul(a, nullptr, 16) == std::stoul(b, nullptr, 16);
}

// Whether the condition holds within `limit`; it is looked at every 20 ms.
bool Within(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Beside a simulator that has the keyboard, every press on the dial counts and the keyboard
// stays with the simulator: a click, a hold (the ET reset) and the sizing gesture. Once the
// window manager activates the clock on purpose (as the taskbar or Alt+Tab ask it), it has the
// keyboard and key 2 is DATE.
TEST_F(DialPressesProgram, PressesLeaveTheKeyboardWithTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_TRUE(ReadsWithin(lower(), "    ", StartLimit)) << Lower(*window_);
  const auto simulator = OpenSimulator();
  ASSERT_TRUE(simulator);
  ASSERT_TRUE(SameWindow(simulator->FocusedWindow(), simulator->Id()));
  const std::string year = ThisYear();

  const struct {
    const char* name;
    std::function<void()> press;
    std::function<bool()> counted;  // the press shows, looked at until ShowLimit
  } steps[] = {
      {"a click on the upper readout (DATE)", [this] { Click(200, 150); },
       [&] { return Lower(*window_) == year; }},
      {"another click on it", [this] { Click(200, 150); },
       [&] { return Lower(*window_) == "    "; }},
      {"a click on the ET lamp", [this] { Click(178, 373); },
       [&] { return Lower(*window_) == "0000"; }},
      {"the ET lamp held (ET reset)", [this] { Click(178, 373, 1500ms); },
       [&] { return Lower(*window_) == "    "; }},
      {"a click on the CHR lamp", [this] { Click(257, 373); },
       [&] { return Lower(*window_) == "0000"; }},
      {"Ctrl and the wheel over the dial",
       [this] {
         CommandOutput("xdotool mousemove --window " + id_ +
                       " 100 100 keydown ctrl click 4 keyup ctrl");
       },
       [this] { return WindowInfo(id_, "Width") == 447; }},  // 2 % more
      {"Ctrl and the wheel turned back",
       [this] {
         CommandOutput("xdotool mousemove --window " + id_ +
                       " 100 100 keydown ctrl click 5 keyup ctrl");
       },
       [this] { return WindowInfo(id_, "Width") == 438; }},  // where the readouts are read
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.press();
    ASSERT_TRUE(Within(step.counted, ShowLimit)) << "not taken; lower readout " << Lower(*window_);
    EXPECT_TRUE(SameWindow(simulator->FocusedWindow(), simulator->Id()))
        << "the keyboard went to " << simulator->FocusedWindow() << " (clock " << id_ << ")";
  }

  Activate(id_);
  EXPECT_TRUE(SameWindow(simulator->FocusedWindow(), id_)) << simulator->FocusedWindow();
  CommandOutput("xdotool key 2");
  EXPECT_TRUE(ReadsWithin(lower(), year, ShowLimit)) << Lower(*window_);
  Close();
}

// Without a frame at 150 pixels the same: a click on the CHR lamp presses it and a drag from
// elsewhere on the dial moves the window, and the simulator keeps the keyboard; the window
// manager's activation gives it to the clock.
TEST_F(DialPressesProgram, FramelessPressAndDragLeaveTheKeyboardWithTheSimulator) {
  ASSERT_NO_FATAL_FAILURE(Start("Size = 150\r\nFrame = 0\r\n"));
  // The first frame: the red link-down lamp (at about 12 % across and down) glows.
  ASSERT_TRUE(Within(
      [this] {
        const vestrano::testing::Rgb8 lamp = window_->Mean(17, 17, 4, 4);
        return lamp.r > 120 && lamp.r > 2 * lamp.g;
      },
      StartLimit));
  const auto simulator = OpenSimulator();
  ASSERT_TRUE(simulator);
  ASSERT_TRUE(SameWindow(simulator->FocusedWindow(), simulator->Id()));
  const auto kept = [&] { return SameWindow(simulator->FocusedWindow(), simulator->Id()); };

  Click(88, 128);  // the CHR lamp, which lights at once
  EXPECT_TRUE(Within([this] { return window_->Mean(86, 126, 4, 4).g > 180; }, ShowLimit))
      << "the CHR lamp did not light";
  EXPECT_TRUE(kept()) << "the keyboard went to " << simulator->FocusedWindow();

  const int left = WindowInfo(id_, "Absolute upper-left X");
  const int top = WindowInfo(id_, "Absolute upper-left Y");
  CommandOutput("xdotool mousemove --window " + id_ + " 20 20 mousedown 1");
  // The window follows the pointer once the window manager moves it: the pointer goes back and
  // forth by a pixel until the window is 40 pixels right of where it was.
  const std::string to = std::to_string(left + 20 + 40) + " " + std::to_string(top + 20 + 30);
  const std::string beside = std::to_string(left + 20 + 39) + " " + std::to_string(top + 20 + 29);
  EXPECT_TRUE(Within(
      [&] {
        CommandOutput("xdotool mousemove --sync " + beside + " mousemove --sync " + to);
        return WindowInfo(id_, "Absolute upper-left X") == left + 40;
      },
      ShowLimit));
  CommandOutput("xdotool mouseup 1");
  // The window manager holds the pointer until the move has ended.
  EXPECT_TRUE(Within([&] { return !simulator->PointerGrabbedElsewhere(); }, ShowLimit));
  EXPECT_EQ(WindowInfo(id_, "Absolute upper-left Y"), top + 30);
  EXPECT_TRUE(kept()) << "the keyboard went to " << simulator->FocusedWindow();

  Activate(id_);
  EXPECT_TRUE(SameWindow(simulator->FocusedWindow(), id_)) << simulator->FocusedWindow();
  Close();
}

}  // namespace
}  // namespace vestrano
