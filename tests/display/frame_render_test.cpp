// Whole frames composed for real and read back, with small synthetic pictures that make each
// rule easy to see: a grey face, a white bar for the hand, a red lamp, an orange backlight
// square, green indicator lamps.
#include <gtest/gtest.h>

#include "display/compose_frame.h"
#include "tests/display/screen_fixture.h"
#include "tests/support/fixed_local_time.h"

namespace vestrano::testing_screen {
namespace {

constexpr Pixel FaceGrey{100, 100, 100, 255};
constexpr Pixel HandWhite{255, 255, 255, 255};
constexpr Pixel LampRed{255, 0, 0, 255};
constexpr Pixel IndicatorGreen{0, 254, 0, 255};
constexpr Pixel BacklightOrange{200, 60, 20, 255};
constexpr Pixel Clear{15, 15, 15, 255};
constexpr Pixel Transparent{0, 0, 0, 0};

// Squared as the backlight blend squares the destination: Cd x Cd.
Pixel Squared(Pixel p) {
  auto sq = [](int v) { return (v * v + 127) / 255; };
  return {sq(p.r), sq(p.g), sq(p.b), 255};
}

class FrameScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    capture_ = std::make_unique<CapturingLayer>(*layer_);
    auto sprite = [&](const DecodedPicture& p) {
      return MakeWorkingSprite(capture_->CreateSource(p));
    };
    art_.FaceSprite = sprite(Solid(438, 438, FaceGrey));
    DecodedPicture hand = Solid(438, 438, Transparent);
    Paint(hand, 214, 20, 223, 200, HandWhite);  // points straight up from the pivot
    art_.HandSprite = sprite(hand);
    DecodedPicture lamp = Solid(30, 30, Transparent);
    Paint(lamp, 10, 10, 19, 19, LampRed);
    art_.LinkLampSprite = sprite(lamp);
    art_.LinkGlowSprite = sprite(Solid(30, 30, Transparent));
    DecodedPicture backlight = Solid(438, 438, Transparent);
    Paint(backlight, 150, 150, 289, 289, BacklightOrange);
    art_.BacklightSprite = sprite(backlight);
    art_.IndicatorSprite = sprite(Solid(41, 41, IndicatorGreen));
    for (auto& digit : art_.DigitSprites) digit = sprite(Solid(58, 92, {37, 41, 57, 255}));
    capture_->SetFiltering(TextureFilter::Bilinear);
    // The digit cells where the readouts put them, whatever the readouts code does.
    for (int i = 0; i < 4; ++i) {
      readouts_.UpperRow[i] = {static_cast<std::uint16_t>(99 + 58 * i), 114, DigitBlank};
      readouts_.LowerRow[i] = {static_cast<std::uint16_t>(99 + 58 * i), 238, DigitBlank};
    }
    state_.LinkFlag.Set(1);
  }

  const DecodedPicture& Compose() {
    FrameParts parts{*capture_, art_, readouts_, clock_};
    ComposeFrame(state_, parts);
    return capture_->presented;
  }

  GaugeState state_;
  std::unique_ptr<CapturingLayer> capture_;
  Artwork art_;
  Readouts readouts_;
  const FixedLocalTime clock_{{2024, 3, 9, 12, 34}};
};

TEST_F(FrameScreen, TopRowKeepsTheClearColourSquaredUnderTheBacklight) {
  for (bool backlight : {false, true}) {
    SCOPED_TRACE(backlight ? "backlight" : "no backlight");
    state_.LightsWord.Set(backlight ? 0x20 : 0);
    state_.BacklightSwitch.Set(1);
    const DecodedPicture& frame = Compose();
    ASSERT_EQ(frame.width, 438);
    for (int x = 0; x < 438; ++x) {
      ASSERT_TRUE(Near(At(frame, x, 0), backlight ? Squared(Clear) : Clear, 1)) << "x " << x;
      ASSERT_TRUE(Near(At(frame, x, 1), backlight ? Squared(FaceGrey) : FaceGrey)) << "x " << x;
    }
  }
}

TEST_F(FrameScreen, BacklightNeedsBothTheLightsBitAndTheSwitch) {
  const struct {
    std::uint16_t lights;
    std::int8_t backlight_switch;
    bool lit;
  } cases[] = {{0x20, 1, true}, {0x20, 0, false}, {0xFFDF, 1, false}, {0x0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "lights " << c.lights << " switch " << int{c.backlight_switch});
    state_.LightsWord.Set(c.lights);
    state_.BacklightSwitch.Set(c.backlight_switch);
    const DecodedPicture& frame = Compose();
    // Outside the disc only the squaring shows; inside, the orange is added at 200/255.
    EXPECT_TRUE(Near(At(frame, 100, 400), c.lit ? Squared(FaceGrey) : FaceGrey));
    const Pixel disc = c.lit ? Pixel{std::min(255, 157 + 39), 47 + 39, 16 + 39} : FaceGrey;
    EXPECT_TRUE(Near(At(frame, 160, 250), disc));
  }
}

TEST_F(FrameScreen, LinkLampShowsOnlyWhileTheLinkIsDownAndTakesTheBacklightBlend) {
  // Under the backlight blend even the lamp's and the glow's transparent texels square the
  // destination again: the dial around the lamp goes from 39 (squared once, by the backlight)
  // to 6 (the lamp) to 0 (the glow). With the normal blend it would stay 39.
  const Pixel backlit = Squared(FaceGrey);
  const Pixel thrice = Squared(Squared(backlit));
  const struct {
    std::uint8_t link;
    bool backlight;
    Pixel lamp_centre, beside_lamp;
  } cases[] = {
      {1, false, FaceGrey, FaceGrey},
      {0, false, LampRed, FaceGrey},
      {1, true, backlit, backlit},
      {0, true, {255, thrice.g, thrice.b}, thrice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "link " << int{c.link} << " backlight " << c.backlight);
    state_.LinkFlag.Set(c.link);
    state_.LightsWord.Set(c.backlight ? 0x20 : 0);
    state_.BacklightSwitch.Set(1);
    const DecodedPicture& frame = Compose();
    EXPECT_TRUE(Near(At(frame, 55, 55), c.lamp_centre));
    EXPECT_TRUE(Near(At(frame, 45, 45), c.beside_lamp));
    EXPECT_TRUE(Near(At(frame, 75, 75), c.backlight ? backlit : FaceGrey));
  }
}

TEST_F(FrameScreen, IndicatorLampsLightOnlyForValueOne) {
  const struct {
    std::int8_t chrono, et;
  } cases[] = {{LampLit, LampDark}, {LampDark, LampLit}, {0, 0}, {LampLit, LampLit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "chrono " << int{c.chrono} << " et " << int{c.et});
    state_.ChronoLamp.Set(c.chrono);
    state_.EtLamp.Set(c.et);
    const DecodedPicture& frame = Compose();
    EXPECT_TRUE(Near(At(frame, 237 + 20, 353 + 20), c.chrono == 1 ? IndicatorGreen : FaceGrey));
    EXPECT_TRUE(Near(At(frame, 158 + 20, 353 + 20), c.et == 1 ? IndicatorGreen : FaceGrey));
  }
}

TEST_F(FrameScreen, HandTurnsClockwiseAboutTheCentreOfTheSurface) {
  // Points 100 pixels from the pivot (219, 219): up, right, down, left.
  const struct { int x, y; } points[] = {{219, 119}, {319, 219}, {219, 319}, {119, 219}};
  const struct {
    std::uint16_t angle;
    int covered;  // index into points
  } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {360, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle);
    state_.ChronoAngle.Set(c.angle);
    const DecodedPicture& frame = Compose();
    for (int i = 0; i < 4; ++i) {
      const Pixel p = At(frame, points[i].x, points[i].y);
      EXPECT_TRUE(Near(p, i == c.covered ? HandWhite : FaceGrey, 3)) << "point " << i;
    }
  }
}

TEST_F(FrameScreen, HandShadowFallsThreePixelsRightAndDownAtIntensity100) {
  state_.ChronoAngle.Set(0);
  const DecodedPicture& frame = Compose();
  // The bar covers x 214 to 223; its shadow x 217 to 226, y 23 to 203.
  const Pixel shadow = {61, 61, 61, 255};  // 100 x (1 - 100/255)
  EXPECT_TRUE(Near(At(frame, 225, 100), shadow));
  EXPECT_TRUE(Near(At(frame, 225, 202), shadow));
  EXPECT_TRUE(Near(At(frame, 225, 205), FaceGrey));
  EXPECT_TRUE(Near(At(frame, 228, 100), FaceGrey));
  EXPECT_TRUE(Near(At(frame, 220, 100), HandWhite));  // the hand lies over its shadow
  EXPECT_TRUE(Near(At(frame, 215, 22), HandWhite));
  EXPECT_TRUE(Near(At(frame, 213, 100), FaceGrey));
}

}  // namespace
}  // namespace vestrano::testing_screen
