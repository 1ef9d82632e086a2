// ComposeFrame: one complete picture of the instrument, drawn and presented.
//
// The picture changes a few times a second at most, yet every pass presents one. So the layers
// are drawn into the sprite layer's kept frame only when something they are drawn from has
// changed (the hand's angle, a digit, a lamp, the backlight, the link lamp); every other pass
// copies the kept frame to the back buffer and presents it, the same pixels a full drawing would
// give. A layer that keeps no frame gets the full drawing on its back buffer every pass.
#pragma once

#include <array>
#include <cstdint>

#include "app/gauge_state.h"
#include "display/artwork.h"
#include "display/readouts.h"
#include "display/sprite_layer.h"

namespace vestrano {

// Everything one picture of the instrument is drawn from, as read for one frame.
struct FrameInputs {
  std::uint16_t hand_angle_degrees = 0;
  std::array<std::int8_t, 8> digits{};  // UpperRow slots 0 to 3, then LowerRow
  bool chrono_lamp = false;
  bool et_lamp = false;
  bool backlight = false;
  bool link_lamp = false;
  bool operator==(const FrameInputs&) const = default;
};

// What the sprite layer's kept frame holds: the stamp of its drawing (0: nothing) and the
// inputs it was drawn from.
struct KeptFrame {
  std::uint64_t stamp = 0;
  FrameInputs inputs;
};

// What a frame is drawn with; all of it lives from start-up to shutdown. One FrameParts per
// sprite layer: the kept frame belongs to the layer.
struct FrameParts {
  SpriteLayer& layer;
  Artwork& artwork;
  Readouts& readouts;
  const LocalTimeSource& clock;
  KeptFrame kept{};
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

// Main thread only. Fills the readouts and reads each field of GaugeState it needs once. When
// the kept frame holds these inputs it is copied to the back buffer; otherwise the frame is
// cleared and the layers that GaugeState asks for are drawn, into the kept frame when the layer
// keeps one. Then presents. Starts and leaves the layer's blend mode at normal.
void ComposeFrame(const GaugeState& state, FrameParts& parts);

}  // namespace vestrano
