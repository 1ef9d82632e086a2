// The built-in artwork loaded into sprites on a real surface, and one frame drawn with it.
#include <gtest/gtest.h>

#include "display/artwork.h"
#include "display/compose_frame.h"
#include "tests/display/screen_fixture.h"

namespace vestrano::testing_screen {
namespace {

using ArtworkScreen = ScreenTest;

TEST_F(ArtworkScreen, EverySpriteComesFromItsPicture) {
  const Artwork art = LoadArtwork(*layer_);
  const struct {
    const char* name;
    const WorkingSprite& sprite;
    int width, height;
  } cases[] = {
      {"face", art.FaceSprite, 438, 438},        {"hand", art.HandSprite, 438, 438},
      {"link lamp", art.LinkLampSprite, 30, 30}, {"backlight", art.BacklightSprite, 438, 438},
      {"link glow", art.LinkGlowSprite, 30, 30}, {"indicator", art.IndicatorSprite, 41, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.sprite.Empty());
    EXPECT_EQ(c.sprite.Width(), c.width);
    EXPECT_EQ(c.sprite.Height(), c.height);
    EXPECT_EQ(c.sprite.angle_degrees, 0.0);
  }
  for (int d = 0; d < DigitSpriteCount; ++d) {
    EXPECT_FALSE(art.DigitSprites[d].Empty()) << d;
    EXPECT_EQ(art.DigitSprites[d].Width(), 58) << d;
    EXPECT_EQ(art.DigitSprites[d].Height(), 92) << d;
  }
  // Seventeen distinct textures, one per picture.
  for (int i = 0; i < 17; ++i)
    for (int j = i + 1; j < 17; ++j) EXPECT_NE(art.Sources[i].id, art.Sources[j].id);
}

TEST_F(ArtworkScreen, FrameShowsTheSquareDialWithTheLinkLampBelowAClearedTopRow) {
  CapturingLayer capture(*layer_);
  Artwork art = LoadArtwork(capture);
  Readouts readouts;
  LayOutReadouts(readouts);
  SystemLocalTime clock;
  GaugeState state;  // as at start-up: link down, no lamps lit, hand up, no backlight
  FrameParts parts{capture, art, readouts, clock};
  ComposeFrame(state, parts);
  const DecodedPicture& frame = capture.presented;
  ASSERT_EQ(frame.width, 438);

  for (int x = 0; x < 438; ++x) ASSERT_TRUE(Near(At(frame, x, 0), {15, 15, 15}, 0)) << x;
  // The face is opaque and near-black in its corners: a square instrument.
  for (const auto& [x, y] : {std::pair{2, 2}, {435, 2}, {2, 436}, {435, 436}})
    EXPECT_TRUE(Near(At(frame, x, y), {3, 3, 3}, 8)) << x << "," << y;
  const Pixel lamp = At(frame, 55, 55);
  EXPECT_GT(lamp.r, 150) << lamp;
  EXPECT_LT(lamp.g, 90) << lamp;
  const Pixel chr_glass = At(frame, 254, 366);
  EXPECT_LT(chr_glass.g, 130) << "CHR lamp lit while the flag is 0: " << chr_glass;
  const Pixel hand_tip = At(frame, 219, 40);
  EXPECT_GT(hand_tip.r, 180) << hand_tip;
}

}  // namespace
}  // namespace vestrano::testing_screen
