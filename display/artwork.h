// The sprite set the instrument is drawn from: one working sprite per built-in picture.
#pragma once

#include <array>

#include "assets/embedded_assets.h"
#include "display/readouts.h"
#include "display/sprite_layer.h"

namespace vestrano {

inline constexpr int DigitSpriteCount = 11;  // digits 0 to 9, then DigitBlank

struct Artwork {
  // The source sprites, pictures 1 to 17 in decoding order; kept until shutdown.
  std::array<SourceSprite, assets::PictureCount> Sources{};

  WorkingSprite FaceSprite;
  WorkingSprite HandSprite;
  WorkingSprite LinkLampSprite;
  WorkingSprite BacklightSprite;
  WorkingSprite LinkGlowSprite;
  WorkingSprite IndicatorSprite;
  std::array<WorkingSprite, DigitSpriteCount> DigitSprites{};
};

// The built-in pictures 1 to 17, decoded, in decoding order.
using ArtworkPictures = std::array<DecodedPicture, assets::PictureCount>;

// Any thread. Decodes the built-in pictures 1 to 17 in order; one that fails is left empty. The
// program runs it beside the window's opening, so that decoding costs start-up no time.
ArtworkPictures DecodeArtworkPictures();

// Main thread only, once the drawing surface is open. Makes the source sprites from the decoded
// pictures in order, makes the working sprites and selects bilinear filtering. A picture that
// failed leaves its sprite empty; the rest still works.
Artwork LoadArtwork(SpriteLayer& layer, ArtworkPictures pictures);

// Main thread only, once the drawing surface is open. Decodes the pictures, then as above.
Artwork LoadArtwork(SpriteLayer& layer);

}  // namespace vestrano
