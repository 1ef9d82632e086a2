// ComposeFrame: one complete picture of the instrument, drawn and presented when it is not the
// picture on screen.
//
// The frame loop calls it every pass, yet the picture changes once a minute at rest (TIME), once
// a second while the chronograph or the elapsed-time counter runs, and on every pass only during
// the fly-back. A present costs a full-window copy, the present itself and, beside the
// simulator, work for the compositor and the GPU. So a pass presents only when the picture
// differs from the one presented last (something it is drawn from changed: the hand's angle, a
// digit, a lamp, the backlight, the link lamp), when the sprite layer says the presented picture
// may have left the screen (exposed, shown, restored, resized, moved to another display; targets
// or device reset), or when the last present is a second old. Every other pass draws and
// presents nothing, and the screen keeps what it shows.
//
// The layers are drawn into the sprite layer's kept frame only when something they are drawn
// from has changed; a present with nothing changed copies the kept frame to the back buffer,
// the same pixels a full drawing would give (after a present the back buffer's contents are
// undefined). A layer that keeps no frame gets the full drawing on its back buffer, and so does
// the very first picture when the window has the instrument's own side: the window shows the
// dial sooner, and the kept frame is made at the next drawing.
#pragma once

#include <array>
#include <cstdint>

#include "core/gauge_state.h"
#include "core/time_source.h"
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

// What the screen shows: the inputs of the picture presented last, and when.
struct ShownFrame {
  bool presented = false;  // nothing yet
  FrameInputs inputs;
  TimePoint at{};
};

// What a frame is drawn with; all of it lives from start-up to shutdown. One FrameParts per
// sprite layer: the kept frame and the picture shown belong to the layer.
struct FrameParts {
  SpriteLayer& layer;
  Artwork& artwork;
  Readouts& readouts;
  const LocalTimeSource& clock;
  KeptFrame kept{};
  ShownFrame shown{};
};

// The safety net: an unchanged picture is presented again once it is this old. However the
// window system behaves (an exposure it never reports, a compositor that drops a buffer), a
// stale or black window then lasts about a second at most, for the cost of one copy and one
// present a second. Direct3D 9 needs it as well: a lost device is noticed only at a present
// (SDL tests the device there and resets it once it can be, which reports the reset that makes
// the next frame be drawn again), so a clock that never presented would stay black after a
// lock screen or a change of display mode until its picture next changed.
inline constexpr Milliseconds StalePictureLimit{1000};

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

// Main thread only. Fills the readouts and reads each field of GaugeState it needs once. Then,
// when the picture must be presented (see above; `now` decides the safety net): when the kept
// frame holds these inputs it is copied to the back buffer; otherwise the frame is cleared and
// the layers that GaugeState asks for are drawn, into the kept frame when the layer keeps one;
// then presents. True when it presented. Starts and leaves the layer's blend mode at normal.
bool ComposeFrame(const GaugeState& state, FrameParts& parts, TimePoint now = Clock::now());

}  // namespace vestrano
