#include "display/compose_frame.h"

namespace vestrano {
namespace {

constexpr std::uint8_t Opaque = 255;

void DrawRow(SpriteLayer& layer, const Artwork& art, const DigitRow& row) {
  for (const DigitSlot& slot : row) {
    // A digit outside the table would be a readout fault; it shows as a missing cell.
    if (slot.digit < 0 || slot.digit >= DigitSpriteCount) continue;
    layer.Draw(art.DigitSprites[slot.digit], slot.x, slot.y, Opaque);
  }
}

}  // namespace

void ComposeFrame(const GaugeState& state, FrameParts& parts) {
  SpriteLayer& layer = parts.layer;
  Artwork& art = parts.artwork;

  FillReadouts(state, parts.clock, parts.readouts);
  layer.Clear(ClearColour);
  layer.BeginSprites();

  DrawRow(layer, art, parts.readouts.UpperRow);
  DrawRow(layer, art, parts.readouts.LowerRow);
  layer.Draw(art.FaceSprite, FaceX, FaceY, Opaque);

  if (state.ChronoLamp.Get() == LampLit)
    layer.Draw(art.IndicatorSprite, ChrLampX, ChrLampY, Opaque);
  if (state.EtLamp.Get() == LampLit) layer.Draw(art.IndicatorSprite, EtLampX, EtLampY, Opaque);

  art.HandSprite.angle_degrees = state.ChronoAngle.Get();
  layer.SetBlendMode(BlendMode::Shadow);
  layer.Draw(art.HandSprite, ShadowOffset, ShadowOffset, ShadowIntensity);
  layer.SetBlendMode(BlendMode::Normal);
  layer.Draw(art.HandSprite, 0, 0, Opaque);

  const bool lights_on = (state.LightsWord.Get() & PanelLightsBit) != 0;
  if (lights_on && state.BacklightSwitch.Get() != 0) {
    layer.SetBlendMode(BlendMode::Backlight);
    layer.Draw(art.BacklightSprite, 0, 0, BacklightIntensity);
  }

  // The link-down lamp keeps whichever blend mode is current: over the backlight its red is
  // added to the squared dial, as on the real panel.
  if (state.LinkFlag.Get() == 0) {
    layer.Draw(art.LinkLampSprite, LinkLampX, LinkLampY, Opaque);
    layer.Draw(art.LinkGlowSprite, LinkLampX, LinkLampY, Opaque);
  }

  layer.SetBlendMode(BlendMode::Normal);
  layer.EndSprites();
  layer.Present();
}

}  // namespace vestrano
