// vestrano.exe under Wine with the keys that fit it to a cockpit: Size, Frame and Utc, in any
// case and with bad values among them, are read and written back byte-exact at close; and its
// buttons pressed by the mouse messages a click sends, on the upper readout and the lamps, or
// left to the simulator with Click = 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/compose_frame.h"
#include "tests/windows/clock_fixture.h"

namespace vestrano {
namespace {

// The clock in a private folder: started on a settings text, closed, the file read back.
class ClockCockpitKeysTest : public testing::ClockInOwnFolderTest {};

// Written back with the value in effect, whatever the case of the names, and the default for a
// value that is not a whole number in range.
TEST_F(ClockCockpitKeysTest, SizeFrameAndUtcAreReadAndWrittenBack) {
  auto clock = StartClock("[SYSTEM]\r\nframe = 0\r\nsize = 0300\r\nUtc = 2\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock),
            testing::kFourKeysAsDefaults + std::string("Size = 300\r\nFrame = 0\r\nUtc = 0\r\n"));

  clock = StartClock("[system]\r\nSize = 300px\r\nFrame = 1\r\nutc = 1\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock),
            testing::kFourKeysAsDefaults + std::string("Size = 438\r\nFrame = 1\r\nUtc = 1\r\n"));
}

// A settings file written while the clock runs (one it did not find at the start, so it does not
// hold it), as the readme invites for OffsetPush: the close keeps what it says.
TEST_F(ClockCockpitKeysTest, FileWrittenWhileTheClockRunsIsKeptAtClose) {
  auto clock = StartClockWithoutFile();
  ASSERT_NE(clock, nullptr);
  const std::string written =
      "[system]\r\nlight = 0\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $66C0\r\n"
      "Size = 300\r\nUtc = 1\r\n";
  ASSERT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini", written));
  EXPECT_EQ(CloseClock(*clock), written);
}

using namespace std::chrono_literals;

// How many times longer than on a machine the clock may take: VESTRANO_TEST_TIME_SCALE, set where
// the programs run under an emulator.
int TimeScale() {
  const char* scale = std::getenv("VESTRANO_TEST_TIME_SCALE");
  return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// What a click on client pixel (x, y) sends the window: the pointer's move there, the left
// button down, and after `held` the button up.
bool PostClick(int x, int y, std::chrono::milliseconds held = 50ms) {
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  if (window == nullptr) return false;
  const LPARAM at = MAKELPARAM(x, y);
  const bool down = PostMessageA(window, WM_MOUSEMOVE, 0, at) &&
                    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  std::this_thread::sleep_for(held);
  return PostMessageA(window, WM_LBUTTONUP, 0, at) && down;
}

// The lower readout as the screen shows it: per cell the digit whose lit segments match, ' ' for
// a blank cell, '?' for no digit. Samples on the seven segments of the 58 x 92 cell: top, upper
// right, lower right, bottom, lower left, upper left, middle.
std::string ReadLowerRow() {
  constexpr struct {
    int u, v;
  } segment[7] = {{31, 15}, {43, 29}, {41, 64}, {25, 78}, {13, 64}, {16, 29}, {28, 46}};
  constexpr const char* patterns[10] = {"1111110", "0110000", "1101101", "1111001", "0110011",
                                        "1011011", "1011111", "1110000", "1111111", "1111011"};
  std::string row;
  for (int cell = 0; cell < 4; ++cell) {
    std::string lit;
    for (const auto& s : segment) {
      const auto p = testing::ClientPixel(testing::kClockTitle, 99 + 58 * cell + s.u, 238 + s.v);
      if (!p) return "(unreadable)";
      lit += std::min({p->r, p->g, p->b}) >= 140 ? '1' : '0';
    }
    char shown = lit == "0000000" ? ' ' : '?';
    for (int d = 0; d < 10; ++d)
      if (lit == patterns[d]) shown = static_cast<char>('0' + d);
    row += shown;
  }
  return row;
}

// Whether the lower readout shows `text` within a few seconds (scaled for an emulator); what it
// showed last is left in `shown`.
bool LowerRowShows(const std::string& text, std::string& shown) {
  const auto deadline = std::chrono::steady_clock::now() + 5s * TimeScale();
  do {
    shown = ReadLowerRow();
    if (shown == text) return true;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// Whether the clock's first frame is on the screen within half a minute (scaled for an emulator):
// the red link lamp glows, as no simulator runs here. Until then the window shows only its
// background, which reads as a blank lower row, and the clock is still decoding its artwork,
// which on a busy machine takes seconds: a click sent then waits unanswered all that time.
bool FirstFrameShown() {
  constexpr int kHalf = 15;  // the lamp's sprite is 30 pixels square
  const auto deadline = std::chrono::steady_clock::now() + 30s * TimeScale();
  do {
    const auto p = testing::ClientPixel(testing::kClockTitle, LinkLampX + kHalf, LinkLampY + kHalf);
    if (p && p->r > 150 && p->g < 90) return true;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string ThisYear() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return std::to_string(now.wYear);
}

TEST_F(ClockCockpitKeysTest, ClicksOnTheReadoutAndTheLampsPressTheButtons) {
  auto clock = StartClock("[system]\r\n");
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(FirstFrameShown()) << "no dial";
  std::string shown;
  ASSERT_TRUE(LowerRowShows("    ", shown)) << shown;
  ASSERT_TRUE(PostClick(200, 150));  // DATE: the year below
  EXPECT_TRUE(LowerRowShows(ThisYear(), shown)) << shown;
  ASSERT_TRUE(PostClick(200, 150));
  EXPECT_TRUE(LowerRowShows("    ", shown)) << shown;
  ASSERT_TRUE(PostClick(178, 373));  // ET runs
  EXPECT_TRUE(LowerRowShows("0000", shown)) << shown;
  ASSERT_TRUE(PostClick(178, 373, 1500ms));  // held: ET reset
  EXPECT_TRUE(LowerRowShows("    ", shown)) << shown;
  ASSERT_TRUE(PostClick(257, 373));  // CHR runs
  EXPECT_TRUE(LowerRowShows("0000", shown)) << shown;
  EXPECT_EQ(CloseClock(*clock), testing::kFourKeysAsDefaults);
}

TEST_F(ClockCockpitKeysTest, ClickZeroLeavesTheButtonsToTheSimulator) {
  auto clock = StartClock("[system]\r\nclick = 0\r\n");
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(FirstFrameShown()) << "no dial";
  std::string shown;
  ASSERT_TRUE(LowerRowShows("    ", shown)) << shown;
  ASSERT_TRUE(PostClick(200, 150));
  ASSERT_TRUE(PostClick(178, 373));
  ASSERT_TRUE(PostClick(257, 373));
  std::this_thread::sleep_for(1s * TimeScale());
  EXPECT_EQ(ReadLowerRow(), "    ");
  EXPECT_EQ(CloseClock(*clock), testing::kFourKeysAsDefaults + std::string("Click = 0\r\n"));
}

// What the keyboard sends the focused clock as the left Ctrl key goes down or up (scan code
// 0x1D).
bool PostCtrl(HWND window, bool down) {
  constexpr LPARAM kScanCode = 0x1D << 16;
  return down ? PostMessageA(window, WM_KEYDOWN, VK_CONTROL, kScanCode | 1)
              : PostMessageA(window, WM_KEYUP, VK_CONTROL, kScanCode | 1 | (3u << 30));
}

// The client area's width within a few seconds, once it is `width`; the last one seen otherwise.
int ClientWidthBecomes(int width) {
  int seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s * TimeScale();
  do {
    const auto facts = testing::WaitForWindow(testing::kClockTitle, 1s);
    seen = facts ? facts->client_width : 0;
    if (seen == width) break;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return seen;
}

// Windows sends the keys and the wheel to the focused window wherever the pointer is: Ctrl and
// the wheel meant for the simulator must not size the clock. Only with the pointer over the dial
// do they.
TEST_F(ClockCockpitKeysTest, CtrlAndTheWheelSizeOnlyWithThePointerOverTheDial) {
  auto clock = StartClock("[system]\r\nPosWindowX = 100\r\nPosWindowY = 100\r\n");
  ASSERT_NE(clock, nullptr);
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  ASSERT_NE(window, nullptr);
  const auto turn_wheel = [window] {
    POINT pointer{};
    GetCursorPos(&pointer);
    PostMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WHEEL_DELTA),
                 MAKELPARAM(pointer.x, pointer.y));
  };
  {
    ASSERT_TRUE(PostCtrl(window, true));
    // Over the dial first: the turn that sizes the clock also shows that its frame loop takes
    // events, so that the turn away from the dial cannot wait in the queue until the pointer is
    // back over it (the window is shown before the loop begins).
    POINT over_dial{200, 200};
    ClientToScreen(window, &over_dial);
    ASSERT_TRUE(SetCursorPos(over_dial.x, over_dial.y));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(GetAncestor(WindowFromPoint(over_dial), GA_ROOT), window) << "not over the dial";
    turn_wheel();
    EXPECT_EQ(ClientWidthBecomes(447), 447);  // 2 % more

    ASSERT_TRUE(testing::MovePointerToTheScreensLastPixel());
    std::this_thread::sleep_for(200ms);
    turn_wheel();
    std::this_thread::sleep_for(1s * TimeScale());
    EXPECT_EQ(ClientWidthBecomes(447), 447) << "sized with the pointer away from the dial";
    ASSERT_TRUE(PostCtrl(window, false));
  }
  EXPECT_NE(CloseClock(*clock).find("Size = 447\r\n"), std::string::npos);
}

// Real input through the X server that Wine runs on, as a user's mouse and keyboard give it:
// xdotool started through Wine's own way to start a program of the host. Unavailable (false) on
// Windows itself.
bool HostInput(const std::string& arguments) {
  using Spawn = LONG(WINAPI*)(char* const argv[], int wait);
  const auto spawn = reinterpret_cast<Spawn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  if (spawn == nullptr) return false;
  std::vector<std::string> words{"/usr/bin/xdotool"};
  std::istringstream split(arguments);
  for (std::string word; split >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return spawn(argv.data(), 1) == 0;
}

bool HostInputAvailable() { return HostInput("version"); }

// Whether the condition holds within a few seconds (scaled for an emulator).
bool Within(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 5s * TimeScale();
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A plain window standing in for the simulator, on a thread of its own that handles its
// messages, as the simulator's own thread does.
class StandIn {
 public:
  StandIn() {
    thread_ = std::thread([this] { Run(); });
    Within([this] { return window_.load() != nullptr; });
  }
  ~StandIn() {
    if (HWND window = window_.load()) PostMessageA(window, WM_CLOSE, 0, 0);
    thread_.join();
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;
  HWND Window() const { return window_.load(); }

 private:
  void Run() {
    HWND window =
        CreateWindowExA(0, "STATIC", "Stand-in simulator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700,
                        500, 250, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    window_.store(window);
    if (window == nullptr) return;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_CLOSE && message.hwnd == window) break;
      DispatchMessageA(&message);
    }
    DestroyWindow(window);
  }

  std::atomic<HWND> window_{nullptr};
  std::thread thread_;
};

// Moves the pointer to a point of the screen, and waits until Wine sees it there: the clock
// asks where the pointer is when the window manager offers it the keyboard.
bool HostPointerAt(POINT at) {
  return HostInput("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y)) &&
         Within([&] {
           POINT now{};
           return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
         });
}

// A click with the main button at a point of the screen, held for `held`.
bool HostClick(POINT at, std::chrono::milliseconds held = 50ms) {
  if (!HostPointerAt(at) || !HostInput("mousedown 1")) return false;
  std::this_thread::sleep_for(held);
  return HostInput("mouseup 1");
}

POINT OnClient(HWND window, int x, int y) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  return at;
}

// The stand-in, given the keyboard by a click on it, as the pilot gives it to the simulator.
std::unique_ptr<StandIn> ActiveStandIn() {
  auto stand_in = std::make_unique<StandIn>();
  if (stand_in->Window() == nullptr) return nullptr;
  if (!Within([&] { return IsWindowVisible(stand_in->Window()) != FALSE; })) return nullptr;
  if (!HostClick(OnClient(stand_in->Window(), 100, 100))) return nullptr;
  if (!Within([&] { return GetForegroundWindow() == stand_in->Window(); })) return nullptr;
  return stand_in;
}

// Beside a simulator that has the keyboard, clicks on the readout and the lamps press the
// buttons and leave the simulator the foreground window; a click on the title bar activates the
// clock, and then the keys press its buttons.
TEST_F(ClockCockpitKeysTest, PressesLeaveTheSimulatorInFrontAndTheTitleBarActivates) {
  if (!HostInputAvailable()) GTEST_SKIP() << "no host input (xdotool under Wine)";
  auto clock = StartClock("[system]\r\nPosWindowX = 100\r\nPosWindowY = 60\r\n");
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(FirstFrameShown()) << "no dial";
  std::string shown;
  ASSERT_TRUE(LowerRowShows("    ", shown)) << shown;
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  ASSERT_NE(window, nullptr);
  const auto simulator = ActiveStandIn();
  ASSERT_NE(simulator, nullptr) << "the stand-in did not come to the front";
  const std::string year = ThisYear();
  const struct {
    const char* name;
    int x, y;
    std::chrono::milliseconds held;
    std::string lower;
  } presses[] = {
      {"the upper readout (DATE)", 200, 150, 50ms, year},
      {"the upper readout again", 200, 150, 50ms, "    "},
      {"the ET lamp", 178, 373, 50ms, "0000"},
      {"the ET lamp held (ET reset)", 178, 373, 1500ms, "    "},
      {"the CHR lamp", 257, 373, 50ms, "0000"},
  };
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    ASSERT_TRUE(HostClick(OnClient(window, press.x, press.y), press.held));
    EXPECT_TRUE(LowerRowShows(press.lower, shown)) << shown;
    EXPECT_EQ(GetForegroundWindow(), simulator->Window()) << "the clock took the foreground";
  }

  RECT frame{};
  ASSERT_TRUE(GetWindowRect(window, &frame));
  const POINT client = OnClient(window, 0, 0);
  const POINT title{frame.left + 60, (frame.top + client.y) / 2};  // the title bar
  ASSERT_TRUE(HostClick(title));
  EXPECT_TRUE(Within([&] { return GetForegroundWindow() == window; }))
      << "a click on the title bar did not activate the clock; in front: " << GetForegroundWindow()
      << ", the clock " << window << ", extended style " << std::hex
      << GetWindowLongA(window, GWL_EXSTYLE) << std::dec << ", frame top " << frame.top
      << ", client top " << client.y;
  ASSERT_TRUE(HostInput("key 1"));  // CHR stops: the count stays
  ASSERT_TRUE(HostInput("key 1"));  // and resets
  EXPECT_TRUE(LowerRowShows("    ", shown)) << shown;
  CloseClock(*clock);
}

// Without a frame the same: a click on the CHR lamp presses it and a drag from above the readout
// moves the clock, and the simulator stays in front.
TEST_F(ClockCockpitKeysTest, FramelessPressAndDragLeaveTheSimulatorInFront) {
  if (!HostInputAvailable()) GTEST_SKIP() << "no host input (xdotool under Wine)";
  auto clock = StartClock("[system]\r\nPosWindowX = 100\r\nPosWindowY = 60\r\nFrame = 0\r\n");
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(FirstFrameShown()) << "no dial";
  std::string shown;
  ASSERT_TRUE(LowerRowShows("    ", shown)) << shown;
  HWND window = FindWindowA(nullptr, testing::kClockTitle.c_str());
  ASSERT_NE(window, nullptr);
  const auto simulator = ActiveStandIn();
  ASSERT_NE(simulator, nullptr) << "the stand-in did not come to the front";

  ASSERT_TRUE(HostClick(OnClient(window, 257, 373)));  // CHR
  EXPECT_TRUE(LowerRowShows("0000", shown)) << shown;
  EXPECT_EQ(GetForegroundWindow(), simulator->Window()) << "the clock took the foreground";

  const POINT from = OnClient(window, 219, 60);
  ASSERT_TRUE(HostPointerAt(from));
  ASSERT_TRUE(HostInput("mousedown 1"));
  const std::string to = std::to_string(from.x + 40) + " " + std::to_string(from.y + 30);
  const std::string beside = std::to_string(from.x + 39) + " " + std::to_string(from.y + 29);
  // Wine hands the move to the window manager, which moves the window with the pointer held.
  HostInput("mousemove --sync " + beside + " mousemove --sync " + to);
  EXPECT_EQ(GetForegroundWindow(), simulator->Window()) << "the clock took the foreground";
  ASSERT_TRUE(HostInput("mouseup 1"));
  EXPECT_EQ(GetForegroundWindow(), simulator->Window()) << "the clock took the foreground";
  CloseClock(*clock);
}

}  // namespace
}  // namespace vestrano
