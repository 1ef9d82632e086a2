/*
 * Turns the embedded pictures into the instrument's sprites in two stages: decoding, which needs
 * no sprite layer, then sprite creation through the layer. One picture index runs through both, so
 * a decoded picture and its source sprite share a position, and the named working sprites are made
 * from those positions.
 */
#include "display/artwork.h"

#include <utility>

#include "assets/embedded_assets.h"
#include "display/picture_decoder.h"

namespace vestrano {

using assets::FirstDigitPicture;
// Digit sprites are found by adding the digit to FirstDigitPicture, so the blank must lie
// DigitBlank places after it.
static_assert(assets::BlankDigitPicture == FirstDigitPicture + DigitBlank);
// The digit pictures must also come last, with none after them.
static_assert(assets::PictureCount == FirstDigitPicture + DigitSpriteCount);

ArtworkPictures DecodeArtworkPictures() {
  ArtworkPictures pictures;
  for (int i = 0; i < assets::PictureCount; ++i) pictures[i] = DecodePicture(assets::Picture(i));
  return pictures;
}

Artwork LoadArtwork(SpriteLayer& layer) { return LoadArtwork(layer, DecodeArtworkPictures()); }

Artwork LoadArtwork(SpriteLayer& layer, ArtworkPictures pictures) {
  Artwork art;
  for (int i = 0; i < assets::PictureCount; ++i)
    art.Sources[i] = layer.CreateSource(std::move(pictures[i]));

  art.HandSprite = MakeWorkingSprite(art.Sources[assets::HandPicture]);
  art.FaceSprite = MakeWorkingSprite(art.Sources[assets::FacePicture]);
  art.LinkLampSprite = MakeWorkingSprite(art.Sources[assets::LinkLampPicture]);
  art.BacklightSprite = MakeWorkingSprite(art.Sources[assets::BacklightPicture]);
  art.LinkGlowSprite = MakeWorkingSprite(art.Sources[assets::LinkGlowPicture]);
  art.IndicatorSprite = MakeWorkingSprite(art.Sources[assets::IndicatorPicture]);
  for (int digit = 0; digit < DigitSpriteCount; ++digit)
    art.DigitSprites[digit] = MakeWorkingSprite(art.Sources[FirstDigitPicture + digit]);

  layer.SetFiltering(TextureFilter::Bilinear);
  return art;
}

}  // namespace vestrano
