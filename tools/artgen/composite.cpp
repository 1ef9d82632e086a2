/*
 * Layers the artwork in software, back to front, into one opaque picture. ComposeFrame fills a
 * Frame with near-black and passes each sprite to Draw, which blends it with what is already
 * there; colour stays in floating point until the final conversion to bytes. The order of the
 * calls matters: the digit cells go down before the face, so they show only through its cut-out
 * windows, and the hand covers both.
 */
#include "composite.h"

#include <algorithm>
#include <cmath>

#include "artwork.h"

namespace artgen {
namespace {

enum class Blend { kNormal, kShadow, kBacklight };

struct Frame {
  int width, height;
  std::vector<std::array<double, 3>> rgb;  // 0..1
};

// Bilinear sample of straight RGBA at texel-space point (u, v); outside reads transparent.
std::array<double, 4> Sample(const Image& image, double u, double v) {
  // Texel centres lie at half positions, hence the 0.5. Flooring keeps the weights in range left
  // of the first centre: u = 0.25 gives x0 = -1 and ax = 0.75, so column 0 gets three quarters of
  // the weight.
  const double fx = u - 0.5, fy = v - 0.5;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  std::array<double, 4> out{};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const int x = x0 + i, y = y0 + j;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const double w = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
      const Rgba& p = image.At(x, y);
      out[0] += w * p.r / 255.0;
      out[1] += w * p.g / 255.0;
      out[2] += w * p.b / 255.0;
      out[3] += w * p.a / 255.0;
    }
  }
  return out;
}

// Here x, y is the sprite's top-left corner before the turn, and intensity, 0 to 255, scales its
// alpha. Positive angles turn clockwise: at 90 degrees the pixel just right of the centre reads
// the texel just above it.
void Draw(Frame& frame, const Image& sprite, int x, int y, double angle_deg, int intensity,
          Blend blend) {
  const double a = angle_deg * M_PI / 180.0;
  const double cx = x + sprite.width / 2.0, cy = y + sprite.height / 2.0;
  for (int py = 0; py < frame.height; ++py) {
    for (int px = 0; px < frame.width; ++px) {
      // Undo the turn about the sprite's centre to find the texel under this pixel.
      const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
      const double u = dx * std::cos(a) + dy * std::sin(a) + sprite.width / 2.0;
      const double v = -dx * std::sin(a) + dy * std::cos(a) + sprite.height / 2.0;
      if (u < 0 || v < 0 || u >= sprite.width || v >= sprite.height) continue;
      std::array<double, 4> s;
      if (angle_deg == 0) {  // texel centres on pixel centres: an exact copy
        const Rgba& p = sprite.At(px - x, py - y);
        s = {p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0};
      } else {
        s = Sample(sprite, u, v);
      }
      const double as = s[3] * intensity / 255.0;
      auto& d = frame.rgb[std::size_t(py) * frame.width + px];
      for (int c = 0; c < 3; ++c) {
        double result = 0;
        switch (blend) {
          case Blend::kNormal:
            result = s[c] * as + d[c] * (1 - as);
            break;
          case Blend::kShadow:
            result = d[c] * (1 - as);
            break;
          case Blend::kBacklight:
            // The squaring ignores alpha, so it acts across the whole sprite rectangle: 0.5
            // becomes 0.25 even under a clear texel.
            result = s[c] * as + d[c] * d[c];
            break;
        }
        d[c] = std::clamp(result, 0.0, 1.0);
      }
    }
  }
}

// Slots are one cell width, 58, apart, so the four cells join without a gap.
constexpr int kSlotX[4] = {99, 157, 215, 273};
constexpr int kUpperY = 114;
constexpr int kLowerY = 238;

}  // namespace

Image ComposeFrame(const ArtworkSet& art, const FrameScene& scene) {
  Frame frame{kDialSize, kDialSize, {}};
  frame.rgb.assign(std::size_t(kDialSize) * kDialSize, {15 / 255.0, 15 / 255.0, 15 / 255.0});
  for (int i = 0; i < 4; ++i) {
    Draw(frame, art.digits[scene.upper[i]], kSlotX[i], kUpperY, 0, 255, Blend::kNormal);
  }
  for (int i = 0; i < 4; ++i) {
    Draw(frame, art.digits[scene.lower[i]], kSlotX[i], kLowerY, 0, 255, Blend::kNormal);
  }
  Draw(frame, art.face, 0, 1, 0, 255, Blend::kNormal);
  if (scene.chrono_lamp) Draw(frame, art.indicator, 237, 353, 0, 255, Blend::kNormal);
  if (scene.et_lamp) Draw(frame, art.indicator, 158, 353, 0, 255, Blend::kNormal);
  // The shadow keeps its offset of 3 right and 3 down at every hand angle, and must precede the
  // hand to lie beneath it.
  Draw(frame, art.hand, 3, 3, scene.hand_angle_deg, 100, Blend::kShadow);
  Draw(frame, art.hand, 0, 0, scene.hand_angle_deg, 255, Blend::kNormal);
  // The link lamp and glow reuse the backlight's blend when it is lit.
  Blend last = Blend::kNormal;
  if (scene.backlight) {
    last = Blend::kBacklight;
    Draw(frame, art.backlight, 0, 0, 0, 200, last);
  }
  if (scene.link_down) {
    Draw(frame, art.link_lamp, 40, 40, 0, 255, last);
    Draw(frame, art.link_glow, 40, 40, 0, 255, last);
  }

  Image out(kDialSize, kDialSize);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    const auto& c = frame.rgb[i];
    out.pixels[i] = {ClampByte(c[0] * 255), ClampByte(c[1] * 255), ClampByte(c[2] * 255), 255};
  }
  return out;
}

}  // namespace artgen
