// SpriteLayer: the accelerated 2D layer the instrument is drawn with.
//
// Source sprites own one texture each, made from a decoded picture; working sprites share a
// source's texture and carry their own rotation. Draws blend with the current blend mode, which
// stays set across draws and frames. A layer may keep one composed frame across presentations,
// so that a picture that has not changed is shown again by one copy instead of being drawn
// again layer by layer. The program uses the SDL2 adapter (sprite_layer_sdl.h); tests
// substitute a recording fake to check what a frame draws, in which order.
#pragma once

#include <cstdint>

#include "display/picture_decoder.h"

namespace vestrano {

// Blend modes as (source factor, destination factor) on the colour channels, added:
//   Normal    (SRCALPHA, INVSRCALPHA)  Cs*As + Cd*(1-As)
//   Shadow    (ZERO, INVSRCALPHA)      Cd*(1-As)
//   Backlight (SRCALPHA, DESTCOLOR)    Cs*As + Cd*Cd
// As is the texel's alpha times the draw's intensity / 255; Cs the texel's colour unchanged.
enum class BlendMode : std::uint8_t { Normal, Shadow, Backlight };

enum class TextureFilter : std::uint8_t { Nearest, Bilinear };

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Handle of a source sprite; id < 0 is empty (its picture did not decode or load).
struct SourceSprite {
  int id = -1;
  int width = 0;
  int height = 0;
  bool Empty() const { return id < 0; }
};

// A drawable sprite sharing a source's texture. Its angle (degrees, clockwise positive, about
// the sprite's centre) applies from its next draw. An empty working sprite draws nothing.
struct WorkingSprite {
  SourceSprite source;
  double angle_degrees = 0.0;
  bool Empty() const { return source.Empty(); }
  int Width() const { return source.width; }
  int Height() const { return source.height; }
};

// Main thread only, every method.
class SpriteLayer {
 public:
  virtual ~SpriteLayer() = default;

  // Main thread only. A texture of the picture's size; an empty handle on failure or for an
  // empty picture. The pixels are kept (taken, not copied: pass an rvalue where the caller
  // needs them no more) so that the texture can be made again after the display device was lost.
  virtual SourceSprite CreateSource(DecodedPicture picture) = 0;

  // Main thread only. The filter used for magnification and minification of every texture.
  virtual void SetFiltering(TextureFilter filter) = 0;

  // Main thread only. Fills the whole back buffer.
  virtual void Clear(Rgb colour) = 0;

  // Main thread only. Opens and closes a frame's drawing.
  virtual void BeginSprites() = 0;
  virtual void EndSprites() = 0;

  // Main thread only. Applies to every later draw, also in later frames.
  virtual void SetBlendMode(BlendMode mode) = 0;

  // Main thread only. Unrotated, texel (u, v) lands on pixel (x + u, y + v) of the instrument;
  // on a back buffer of another side than the instrument's, the instrument is scaled to it. The
  // intensity 0 to 255 scales only the alpha. Does nothing for an empty sprite.
  virtual void Draw(const WorkingSprite& sprite, int x, int y, std::uint8_t intensity) = 0;

  // Main thread only. Shows the back buffer after waiting for the vertical retrace.
  virtual void Present() = 0;

  // Main thread only. True once after the picture last presented may have left the screen
  // although nothing it shows changed: the window was exposed, shown, restored, resized or moved
  // to another display, or the renderer lost its targets or its device. The next frame must be
  // presented again. A layer that cannot tell never asks.
  virtual bool TakeRepaintRequest() { return false; }

  // Main thread only. The kept frame: a picture of the instrument's own side (InstrumentSide)
  // that the layer keeps across presentations, whatever the back buffer's side. BeginKeptFrame
  // directs Clear and Draw into it until EndKeptFrame and returns a stamp naming this drawing of
  // it, never 0; it returns 0 when the layer keeps no frame (the default) or cannot draw into it
  // this time, and the draws then go to the back buffer as usual.
  virtual std::uint64_t BeginKeptFrame() { return 0; }
  virtual void EndKeptFrame() {}

  // Main thread only. Copies the kept frame over the back buffer when it still holds the drawing
  // named by `stamp`: unchanged at the instrument's side, cleanly scaled at any other, into the
  // square of the back buffer's smaller side at its top left, where draws land too. False, and
  // nothing shown of it, when it has been drawn again since or its pixels were lost with the
  // display device, also when they are lost as the copy is made.
  virtual bool ShowKeptFrame(std::uint64_t /*stamp*/) { return false; }
};

// Main thread only. A working sprite sharing `source`'s texture, unrotated.
inline WorkingSprite MakeWorkingSprite(const SourceSprite& source) { return WorkingSprite{source}; }

}  // namespace vestrano
