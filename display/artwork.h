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

// Main thread only, once the drawing surface is open. Decodes the built-in pictures 1 to 17 in
// order into source sprites, makes the working sprites and selects bilinear filtering. A picture
// that fails leaves its sprite empty; the rest still works.
Artwork LoadArtwork(SpriteLayer& layer);

}  // namespace vestrano
