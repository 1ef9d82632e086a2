// Pressing the buttons on the dial: which client pixel presses which button at the instrument's
// own side and scaled down and up, the digit keys, and the ET lamp's hold.
#include "app/press_zones.h"

#include <gtest/gtest.h>

#include <vector>

namespace vestrano {
namespace {

using namespace std::chrono_literals;

TEST(ButtonAt, ZonesAreThePicturesWithAMarginScaledWithTheSide) {
  const struct {
    int side, x, y;
    std::uint8_t button;
  } cases[] = {
      // The instrument's own side: readout window x 106-326, y 119-200; the lamps' 41-pixel
      // pictures at (237, 353) and (158, 353); 4 pixels of margin around each.
      {438, 200, 150, ButtonDate},
      {438, 104, 117, ButtonDate},  // in the margin, outside the picture
      {438, 102, 115, ButtonDate},  // the margin's corner
      {438, 101, 150, ButtonNone},
      {438, 330, 204, ButtonDate},
      {438, 331, 150, ButtonNone},
      {438, 200, 205, ButtonNone},
      {438, 200, 280, ButtonNone},  // the lower readout presses nothing
      {438, 257, 373, ButtonChr},
      {438, 233, 349, ButtonChr},
      {438, 232, 373, ButtonNone},
      {438, 281, 397, ButtonChr},
      {438, 282, 373, ButtonNone},
      {438, 257, 398, ButtonNone},
      {438, 178, 373, ButtonEt},
      {438, 154, 373, ButtonEt},
      {438, 153, 373, ButtonNone},
      {438, 202, 397, ButtonEt},
      {438, 203, 373, ButtonNone},
      {438, 215, 373, ButtonNone},  // between the lamps
      {438, 55, 55, ButtonNone},    // the link-down lamp
      {438, 0, 0, ButtonNone},
      {438, -1, 150, ButtonNone},
      // 150 pixels: each pixel is 2.92 of the instrument's, its centre decides.
      {150, 35, 39, ButtonDate},
      {150, 34, 50, ButtonNone},
      {150, 112, 69, ButtonDate},
      {150, 113, 50, ButtonNone},
      {150, 60, 38, ButtonNone},
      {150, 60, 70, ButtonNone},
      {150, 80, 120, ButtonChr},
      {150, 79, 125, ButtonNone},
      {150, 96, 135, ButtonChr},
      {150, 97, 125, ButtonNone},
      {150, 88, 136, ButtonNone},
      {150, 53, 128, ButtonEt},
      {150, 52, 128, ButtonNone},
      {150, 69, 128, ButtonEt},
      {150, 70, 128, ButtonNone},
      // 876 pixels: two to each of the instrument's.
      {876, 204, 300, ButtonDate},
      {876, 203, 300, ButtonNone},
      {876, 661, 300, ButtonDate},
      {876, 662, 300, ButtonNone},
      {876, 466, 698, ButtonChr},
      {876, 465, 720, ButtonNone},
      {876, 500, 697, ButtonNone},
      {876, 563, 795, ButtonChr},
      {876, 564, 720, ButtonNone},
      {876, 308, 720, ButtonEt},
      {876, 307, 720, ButtonNone},
      {876, 356, 746, ButtonEt},  // the ET lamp's centre
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " at " << c.x << ", " << c.y);
    EXPECT_EQ(int{ButtonAt(c.x, c.y, c.side)}, int{c.button});
  }
}

TEST(ButtonForKey, DigitsOneToFourAreTheFourButtons) {
  EXPECT_EQ(ButtonForKey('1'), ButtonChr);
  EXPECT_EQ(ButtonForKey('2'), ButtonDate);
  EXPECT_EQ(ButtonForKey('3'), ButtonEt);
  EXPECT_EQ(ButtonForKey('4'), ButtonEtReset);
  for (const char other : {'0', '5', 'a', ' '}) EXPECT_EQ(ButtonForKey(other), ButtonNone);
}

// Clicks at the instrument's own side, on the readout, the CHR lamp and the ET lamp.
constexpr int Side = 438;
constexpr int DateX = 200, DateY = 150;
constexpr int ChrX = 257, ChrY = 373;
constexpr int EtX = 178, EtY = 373;

class DialPressesTest : public ::testing::Test {
 protected:
  // Every press waiting at `at`, oldest first.
  std::vector<int> TakeAll(TimePoint at) {
    std::vector<int> taken;
    for (std::uint8_t b = presses.Take(at); b != ButtonNone; b = presses.Take(at))
      taken.push_back(b);
    return taken;
  }
  void Click(int x, int y, Milliseconds held = 80ms) {
    presses.ButtonDown(x, y, Side, now);
    now += held;
    presses.ButtonUp(now);
  }

  DialPresses presses;
  TimePoint now{};
};

TEST_F(DialPressesTest, EachClickAndKeyIsOnePressInOrder) {
  Click(DateX, DateY);
  Click(DateX, DateY);  // within the same second: two presses all the same
  Click(ChrX, ChrY);
  Click(10, 10);  // off every button
  presses.Key('4');
  presses.Key('9');
  EXPECT_EQ(TakeAll(now), (std::vector<int>{ButtonDate, ButtonDate, ButtonChr, ButtonEtReset}));
  EXPECT_EQ(presses.Take(now + 5s), ButtonNone);
}

TEST_F(DialPressesTest, EtLampIsRunStopWhenLetGoAndResetWhenHeldASecond) {
  const struct {
    const char* what;
    Milliseconds held;
    Milliseconds looked_at_while_held;  // a pass while the button is down
    std::vector<int> while_held, after_release;
  } cases[] = {
      {"a short click", 80ms, 40ms, {}, {ButtonEt}},
      {"let go just before the second", 999ms, 500ms, {}, {ButtonEt}},
      {"held a second, seen by a pass", 1500ms, 1000ms, {ButtonEtReset}, {}},
      {"held long, first seen at the release", 3000ms, 10ms, {}, {ButtonEtReset}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    presses = DialPresses{};
    const TimePoint down = now;
    presses.ButtonDown(EtX, EtY, Side, down);
    EXPECT_EQ(TakeAll(down + c.looked_at_while_held), c.while_held);
    presses.ButtonUp(down + c.held);
    EXPECT_EQ(TakeAll(down + c.held), c.after_release);
    EXPECT_EQ(TakeAll(down + c.held + 5s), std::vector<int>{});
    now = down + 10s;
  }
}

TEST_F(DialPressesTest, ReleaseOffTheButtonsWithoutAPressPressesNothing) {
  presses.ButtonUp(now);
  presses.ButtonDown(10, 10, Side, now);
  presses.ButtonUp(now + 2s);
  EXPECT_EQ(TakeAll(now + 3s), std::vector<int>{});
}

}  // namespace
}  // namespace vestrano
