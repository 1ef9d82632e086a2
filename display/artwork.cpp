#include "display/artwork.h"

#include "assets/embedded_assets.h"
#include "display/picture_decoder.h"

namespace vestrano {
namespace {

// Positions in the decoding order (picture number - 1).
enum PictureIndex : int {
  FacePicture = 0,
  HandPicture = 1,
  LinkLampPicture = 2,
  BacklightPicture = 3,
  LinkGlowPicture = 4,
  IndicatorPicture = 5,
  FirstDigitPicture = 6,  // digits 0 to 9, then the blank cell
};

static_assert(assets::PictureCount == FirstDigitPicture + DigitSpriteCount);

}  // namespace

static_assert(std::tuple_size_v<ArtworkPictures> == assets::PictureCount);

ArtworkPictures DecodeArtworkPictures() {
  ArtworkPictures pictures;
  for (int i = 0; i < assets::PictureCount; ++i) pictures[i] = DecodePicture(assets::Picture(i));
  return pictures;
}

Artwork LoadArtwork(SpriteLayer& layer) { return LoadArtwork(layer, DecodeArtworkPictures()); }

Artwork LoadArtwork(SpriteLayer& layer, const ArtworkPictures& pictures) {
  Artwork art;
  for (int i = 0; i < assets::PictureCount; ++i) art.Sources[i] = layer.CreateSource(pictures[i]);

  art.HandSprite = MakeWorkingSprite(art.Sources[HandPicture]);
  art.FaceSprite = MakeWorkingSprite(art.Sources[FacePicture]);
  art.LinkLampSprite = MakeWorkingSprite(art.Sources[LinkLampPicture]);
  art.BacklightSprite = MakeWorkingSprite(art.Sources[BacklightPicture]);
  art.LinkGlowSprite = MakeWorkingSprite(art.Sources[LinkGlowPicture]);
  art.IndicatorSprite = MakeWorkingSprite(art.Sources[IndicatorPicture]);
  for (int digit = 0; digit < DigitSpriteCount; ++digit)
    art.DigitSprites[digit] = MakeWorkingSprite(art.Sources[FirstDigitPicture + digit]);

  layer.SetFiltering(TextureFilter::Bilinear);
  return art;
}

}  // namespace vestrano
