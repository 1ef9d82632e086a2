// The small lamps and the backlight, computed pixel by pixel: their shapes are radial
// functions whose values at given radii the display relies on.
#include <algorithm>
#include <cmath>

#include "artwork.h"

namespace artgen {
namespace {

// Fraction of pixel (x, y) inside the circle (cx, cy, r) in edge coordinates, sampled 16 x 16.
double Coverage(int x, int y, double cx, double cy, double r) {
  constexpr int kSamples = 16;
  int inside = 0;
  for (int j = 0; j < kSamples; ++j) {
    for (int i = 0; i < kSamples; ++i) {
      const double dx = x + (i + 0.5) / kSamples - cx;
      const double dy = y + (j + 0.5) / kSamples - cy;
      if (dx * dx + dy * dy <= r * r) ++inside;
    }
  }
  return double(inside) / (kSamples * kSamples);
}

// Distance of pixel (x, y) from a centre given in pixel indices.
double Radius(int x, int y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

}  // namespace

Image DrawLinkLamp() {
  constexpr Rgba kRed{255, 0, 0, 0};
  Image image(30, 30, kRed);
  // A disc 10 pixels across covering pixels 10 to 19: its edge circle is centred on the
  // corner between pixels 14 and 15.
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      image.At(x, y).a = ClampByte(255 * Coverage(x, y, 15.0, 15.0, 5.0));
    }
  }
  // The glint on the glass: a small cross of light grey.
  constexpr Rgba kGlint{204, 204, 204, 255};
  for (auto [x, y] : {std::pair{16, 12}, {15, 13}, {16, 13}, {17, 13}, {16, 14}}) {
    image.At(x, y) = kGlint;
  }
  return image;
}

Image DrawLinkGlow() {
  Image image(30, 30, Rgba{255, 0, 0, 0});
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double r = Radius(x, y, 14.5, 14.5);
      double alpha = 0;
      if (r > 4.5 && r < 5.5) {
        alpha = 176 * (r - 4.5);  // rises over one pixel off the lamp's rim
      } else if (r >= 5.5) {
        alpha = 176 * std::max(0.0, (15.5 - r) / 10.0);
      }
      image.At(x, y).a = ClampByte(alpha);
    }
  }
  return image;
}

Image DrawIndicatorLamp() {
  constexpr double kMaxAlpha = 207;
  Image image(41, 41, Rgba{0, 254, 0, 0});
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double r = Radius(x, y, 20, 20);
      const double alpha = kMaxAlpha * std::clamp((20.0 - r) / 4.0, 0.0, 1.0);
      if (alpha <= 0) continue;
      // White-hot core, through pale green to pure green from radius 14 outwards.
      double t = std::clamp((r - 9.0) / 5.0, 0.0, 1.0);
      t = t * t * (3 - 2 * t);
      image.At(x, y) = {ClampByte(255 * (1 - t)), ClampByte(255 - t), ClampByte(255 * (1 - t)),
                        ClampByte(alpha)};
    }
  }
  return image;
}

Image DrawBacklight() {
  // One hue everywhere; the brightness runs evenly from black at the lower left through half
  // at the centre to full at the upper right, like a lamp placed off to that side.
  constexpr double kFull[3] = {254, 74, 22};
  constexpr double kCentre = kDialSize / 2.0;
  constexpr double kRadius = 219;
  Image image(kDialSize, kDialSize);
  for (int y = 0; y < kDialSize; ++y) {
    for (int x = 0; x < kDialSize; ++x) {
      const double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre;
      const double along = (dx - dy) / std::sqrt(2.0) / kRadius;  // -1 lower left, +1 upper right
      const double brightness = std::clamp(0.5 + 0.5 * along, 0.0, 1.0);
      image.At(x, y) = {ClampByte(kFull[0] * brightness), ClampByte(kFull[1] * brightness),
                        ClampByte(kFull[2] * brightness),
                        ClampByte(255 * Coverage(x, y, kCentre, kCentre, kRadius))};
    }
  }
  return image;
}

}  // namespace artgen
