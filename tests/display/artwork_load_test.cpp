// LoadArtwork against a layer that keeps what it is given: each working sprite of the set must
// show its own picture, and the sprites are drawn with bilinear filtering.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/artwork.h"
#include "display/picture_decoder.h"

namespace vestrano {
namespace {

// Keeps every picture it makes a texture of; draws nothing.
class KeepingLayer final : public SpriteLayer {
 public:
  SourceSprite CreateSource(DecodedPicture picture) override {
    // An empty picture yields a default SourceSprite and is not stored, so it also shows up as a
    // wrong picture count in the test below.
    if (picture.Empty()) return {};
    // The id is the count before the push, so it equals the index the picture is about to take:
    // the first gets 0, the second 1. PictureOf depends on this.
    const SourceSprite sprite{static_cast<int>(pictures.size()), picture.width, picture.height};
    pictures.push_back(std::move(picture));
    return sprite;
  }
  void SetFiltering(TextureFilter filter) override { filtering = filter; }
  void Clear(Rgb) override {}
  void BeginSprites() override {}
  void EndSprites() override {}
  void SetBlendMode(BlendMode) override {}
  void Draw(const WorkingSprite&, int, int, std::uint8_t) override {}
  void Present() override {}

  // The pixels a working sprite would draw.
  const DecodedPicture& PictureOf(const WorkingSprite& sprite) const {
    // at() throws on an id outside the vector; a negative id turns into a huge index and throws as
    // well.
    return pictures.at(static_cast<std::size_t>(sprite.source.id));
  }

  std::vector<DecodedPicture> pictures;
  // Stays empty until SetFiltering runs, so a filter that was never chosen is told apart from one
  // that was.
  std::optional<TextureFilter> filtering;
};

// The sizes are compared too, because a 2 by 3 and a 3 by 2 picture hold equally many bytes.
bool SamePixels(const DecodedPicture& a, const DecodedPicture& b) {
  return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

TEST(LoadArtwork, EachSpriteShowsItsOwnPicture) {
  KeepingLayer layer;
  const Artwork art = LoadArtwork(layer);
  ASSERT_EQ(layer.pictures.size(), std::size_t{assets::PictureCount});

  struct Case {
    std::string name;
    const WorkingSprite& sprite;
    int picture;
  };
  std::vector<Case> cases = {
      {"face", art.FaceSprite, assets::FacePicture},
      {"hand", art.HandSprite, assets::HandPicture},
      {"link lamp", art.LinkLampSprite, assets::LinkLampPicture},
      {"backlight", art.BacklightSprite, assets::BacklightPicture},
      {"link glow", art.LinkGlowSprite, assets::LinkGlowPicture},
      {"indicator", art.IndicatorSprite, assets::IndicatorPicture},
  };
  for (int digit = 0; digit < DigitSpriteCount; ++digit)
    cases.push_back({"digit sprite " + std::to_string(digit), art.DigitSprites[digit],
                     assets::FirstDigitPicture + digit});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.sprite.Empty());
    // Decoded afresh from the embedded bytes, so a sprite wired to another picture's source fails
    // here even if the two sizes agree, as with the digits.
    const DecodedPicture expected = DecodePicture(assets::Picture(c.picture));
    EXPECT_TRUE(SamePixels(layer.PictureOf(c.sprite), expected));
    EXPECT_EQ(c.sprite.Width(), expected.width);
    EXPECT_EQ(c.sprite.Height(), expected.height);
  }
}

TEST(LoadArtwork, SelectsBilinearFiltering) {
  KeepingLayer layer;
  // The returned Artwork is dropped; only the call made on the layer matters.
  LoadArtwork(layer);
  ASSERT_TRUE(layer.filtering.has_value());
  EXPECT_EQ(*layer.filtering, TextureFilter::Bilinear);
}

}  // namespace
}  // namespace vestrano
