// ComposeFrame: one complete picture of the instrument, drawn and presented.
#pragma once

#include "app/gauge_state.h"
#include "display/artwork.h"
#include "display/readouts.h"
#include "display/sprite_layer.h"

namespace vestrano {

// What a frame is drawn with; all of it lives from start-up to shutdown.
struct FrameParts {
  SpriteLayer& layer;
  Artwork& artwork;
  Readouts& readouts;
  const LocalTimeSource& clock;
};

// Where the layers go, window pixels.
inline constexpr Rgb ClearColour{15, 15, 15};
inline constexpr int FaceX = 0, FaceY = 1;  // one pixel lower than the other full-size pictures
inline constexpr int ChrLampX = 237, ChrLampY = 353;
inline constexpr int EtLampX = 158, EtLampY = 353;
inline constexpr int ShadowOffset = 3;
inline constexpr std::uint8_t ShadowIntensity = 100;
inline constexpr std::uint8_t BacklightIntensity = 200;
inline constexpr int LinkLampX = 40, LinkLampY = 40;
inline constexpr std::uint16_t PanelLightsBit = 0x20;  // in LightsWord

// Main thread only. Fills the readouts, clears, draws the layers that GaugeState asks for and
// presents. Starts and leaves the layer's blend mode at normal. Reads each field once.
void ComposeFrame(const GaugeState& state, FrameParts& parts);

}  // namespace vestrano
