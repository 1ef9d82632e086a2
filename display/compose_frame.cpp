#include "display/compose_frame.h"

namespace vestrano {
namespace {

constexpr std::uint8_t Opaque = 255;

// Main thread only. Fills the readouts and reads each field of GaugeState a frame uses, once.
FrameInputs ReadFrameInputs(const GaugeState& state, FrameParts& parts) {
  FillReadouts(state, parts.clock, parts.readouts);
  FrameInputs in;
  std::size_t i = 0;
  for (const DigitRow* row : {&parts.readouts.UpperRow, &parts.readouts.LowerRow})
    for (const DigitSlot& slot : *row) in.digits[i++] = slot.digit;
  in.chrono_lamp = state.ChronoLamp.Get() == LampLit;
  in.et_lamp = state.EtLamp.Get() == LampLit;
  in.hand_angle_degrees = state.ChronoAngle.Get();
  const bool lights_on = (state.LightsWord.Get() & PanelLightsBit) != 0;
  in.backlight = lights_on && state.BacklightSwitch.Get() != 0;
  in.link_lamp = state.LinkFlag.Get() == 0;
  return in;
}

// Main thread only.
void DrawRow(SpriteLayer& layer, const Artwork& art, const DigitRow& row) {
  for (const DigitSlot& slot : row) {
    // A digit outside the table would be a readout fault; it shows as a missing cell.
    if (slot.digit < 0 || slot.digit >= DigitSpriteCount) continue;
    layer.Draw(art.DigitSprites[slot.digit], slot.x, slot.y, Opaque);
  }
}

// Main thread only. Clears and draws every layer `in` asks for, in their order; leaves the
// blend mode at normal. Does not present.
void DrawLayers(const FrameInputs& in, FrameParts& parts) {
  SpriteLayer& layer = parts.layer;
  Artwork& art = parts.artwork;

  layer.Clear(ClearColour);
  layer.BeginSprites();

  DrawRow(layer, art, parts.readouts.UpperRow);
  DrawRow(layer, art, parts.readouts.LowerRow);
  layer.Draw(art.FaceSprite, FaceX, FaceY, Opaque);

  if (in.chrono_lamp) layer.Draw(art.IndicatorSprite, ChrLampX, ChrLampY, Opaque);
  if (in.et_lamp) layer.Draw(art.IndicatorSprite, EtLampX, EtLampY, Opaque);

  art.HandSprite.angle_degrees = in.hand_angle_degrees;
  layer.SetBlendMode(BlendMode::Shadow);
  layer.Draw(art.HandSprite, ShadowOffset, ShadowOffset, ShadowIntensity);
  layer.SetBlendMode(BlendMode::Normal);
  layer.Draw(art.HandSprite, 0, 0, Opaque);

  if (in.backlight) {
    layer.SetBlendMode(BlendMode::Backlight);
    layer.Draw(art.BacklightSprite, 0, 0, BacklightIntensity);
  }

  // The link-down lamp keeps whichever blend mode is current: over the backlight its red is
  // added to the squared dial, as on the real panel.
  if (in.link_lamp) {
    layer.Draw(art.LinkLampSprite, LinkLampX, LinkLampY, Opaque);
    layer.Draw(art.LinkGlowSprite, LinkLampX, LinkLampY, Opaque);
  }

  layer.SetBlendMode(BlendMode::Normal);
  layer.EndSprites();
}

// The very first picture, at the instrument's own side, is drawn straight onto the back buffer,
// where it gives the pixels the kept frame's copy would. Making the kept frame first (a render
// target, and with a software renderer the programs that draw into it and copy it) keeps the
// window empty for longer at start-up; it is made at the next drawing instead. At any other
// side the copy scales the whole picture as one, so the kept frame is made at once.
bool FirstPictureStraightToScreen(const GaugeState& state, const ShownFrame& shown) {
  return !shown.presented && state.WindowSide.Get() == InstrumentSide;
}

}  // namespace

bool ComposeFrame(const GaugeState& state, FrameParts& parts, TimePoint now) {
  SpriteLayer& layer = parts.layer;
  const FrameInputs inputs = ReadFrameInputs(state, parts);
  ShownFrame& shown = parts.shown;
  // Asked every pass, so that a request is never left over for a later frame.
  const bool repaint = layer.TakeRepaintRequest();
  const bool same_picture = shown.presented && shown.inputs == inputs;
  if (same_picture && !repaint && now - shown.at < StalePictureLimit) return false;

  KeptFrame& kept = parts.kept;
  const bool unchanged = kept.stamp != 0 && kept.inputs == inputs;
  if (FirstPictureStraightToScreen(state, shown)) {
    DrawLayers(inputs, parts);
  } else if (!unchanged || !layer.ShowKeptFrame(kept.stamp)) {
    kept.stamp = layer.BeginKeptFrame();
    DrawLayers(inputs, parts);
    if (kept.stamp != 0) {
      layer.EndKeptFrame();
      kept.inputs = inputs;
      // Only a device lost in between could refuse the copy; then draw on the back buffer.
      if (!layer.ShowKeptFrame(kept.stamp)) {
        kept.stamp = 0;
        DrawLayers(inputs, parts);
      }
    }
  }
  layer.Present();
  shown = {true, inputs, now};
  return true;
}

}  // namespace vestrano
