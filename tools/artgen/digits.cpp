// The digit cells: a slanted seven-segment digit on a slate-blue ground, lit segments white
// with a blue halo, dark segments faintly visible, as on a backlit airliner readout.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "artwork.h"
#include "drawing.h"

namespace artgen {
namespace {

// The digit's own upright frame: u to the right, v downwards, before the slant.
constexpr double kDigitLeft = 8;  // the lit 8 covers x 8..48 and y 12..81
constexpr double kDigitTop = 12;
constexpr double kWidth = 35;
constexpr double kHeight = 70;
constexpr double kSlant = 6;  // pixels the top is set to the right of the bottom
constexpr double kHalfThickness = 3.6;
constexpr double kGap = 1.1;
constexpr int kDarkRows = 4;

enum Segment { kTop, kUpperRight, kLowerRight, kBottom, kLowerLeft, kUpperLeft, kMiddle };

// Which segments each digit lights, segments in the order above.
constexpr std::array<std::array<bool, 7>, 10> kLit{{
    {1, 1, 1, 1, 1, 1, 0},  // 0
    {0, 1, 1, 0, 0, 0, 0},  // 1
    {1, 1, 0, 1, 1, 0, 1},  // 2
    {1, 1, 1, 1, 0, 0, 1},  // 3
    {0, 1, 1, 0, 0, 1, 1},  // 4
    {1, 0, 1, 1, 0, 1, 1},  // 5
    {1, 0, 1, 1, 1, 1, 1},  // 6, with its top
    {1, 1, 1, 0, 0, 0, 0},  // 7
    {1, 1, 1, 1, 1, 1, 1},  // 8
    {1, 1, 1, 1, 0, 1, 1},  // 9, with its bottom
}};

struct Point {
  double u, v;
};

// Centre line of each segment, in the upright frame.
std::array<Point, 2> Skeleton(int segment) {
  const double l = kHalfThickness, r = kWidth - kHalfThickness;
  const double t = kHalfThickness, m = kHeight / 2, b = kHeight - kHalfThickness;
  switch (segment) {
    case kTop:
      return {{{l, t}, {r, t}}};
    case kUpperRight:
      return {{{r, t}, {r, m}}};
    case kLowerRight:
      return {{{r, m}, {r, b}}};
    case kBottom:
      return {{{l, b}, {r, b}}};
    case kLowerLeft:
      return {{{l, m}, {l, b}}};
    case kUpperLeft:
      return {{{l, t}, {l, m}}};
    default:
      return {{{l, m}, {r, m}}};
  }
}

// A segment as an elongated hexagon, pointed at both ends, slanted to the right.
void SegmentPath(cairo_t* cr, int segment) {
  const auto [p, q] = Skeleton(segment);
  const double length = std::hypot(q.u - p.u, q.v - p.v);
  const double du = (q.u - p.u) / length, dv = (q.v - p.v) / length;
  const double nu = -dv, nv = du;
  const double h = kHalfThickness, g = kGap;
  const Point corners[6] = {
      {p.u + du * g, p.v + dv * g},
      {p.u + du * (g + h) + nu * h, p.v + dv * (g + h) + nv * h},
      {q.u - du * (g + h) + nu * h, q.v - dv * (g + h) + nv * h},
      {q.u - du * g, q.v - dv * g},
      {q.u - du * (g + h) - nu * h, q.v - dv * (g + h) - nv * h},
      {p.u + du * (g + h) - nu * h, p.v + dv * (g + h) - nv * h},
  };
  cairo_save(cr);
  cairo_matrix_t slant;
  cairo_matrix_init(&slant, 1, 0, -kSlant / kHeight, 1, kDigitLeft + kSlant, kDigitTop);
  cairo_transform(cr, &slant);
  cairo_move_to(cr, corners[0].u, corners[0].v);
  for (int i = 1; i < 6; ++i) cairo_line_to(cr, corners[i].u, corners[i].v);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// Coverage (0..1) of the given segments, one value a pixel.
std::vector<double> SegmentMask(const std::array<bool, 7>& segments) {
  Canvas canvas(kDigitWidth, kDigitHeight);
  cairo_t* cr = canvas.Cr();
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  for (int s = 0; s < 7; ++s) {
    if (segments[s]) SegmentPath(cr, s);
  }
  cairo_fill(cr);
  const Image image = canvas.ToImage();
  std::vector<double> mask(image.pixels.size());
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = image.pixels[i].a / 255.0;
  return mask;
}

// Three box passes each way: close to a Gaussian of about `radius` pixels.
std::vector<double> Blur(std::vector<double> values, int radius) {
  auto pass = [&](bool horizontal) {
    std::vector<double> out(values.size(), 0.0);
    for (int y = 0; y < kDigitHeight; ++y) {
      for (int x = 0; x < kDigitWidth; ++x) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
          if (sx < 0 || sx >= kDigitWidth || sy < 0 || sy >= kDigitHeight) continue;
          sum += values[std::size_t(sy) * kDigitWidth + sx];
        }
        out[std::size_t(y) * kDigitWidth + x] = sum / (2 * radius + 1);
      }
    }
    values.swap(out);
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
  return values;
}

struct Colour {
  double r, g, b;
};

Colour Mix(Colour under, Colour over, double amount) {
  return {under.r + (over.r - under.r) * amount, under.g + (over.g - under.g) * amount,
          under.b + (over.b - under.b) * amount};
}

}  // namespace

Image DrawDigitCell(int digit) {
  std::array<bool, 7> lit{};
  if (digit >= 0 && digit <= 9) lit = kLit[digit];
  std::array<bool, 7> dark{};
  for (int s = 0; s < 7; ++s) dark[s] = !lit[s];

  const std::vector<double> lit_mask = SegmentMask(lit);
  const std::vector<double> dark_mask = SegmentMask(dark);
  const std::vector<double> halo = Blur(lit_mask, 3);

  constexpr Colour kGround{37, 41, 57};
  constexpr Colour kFoot{14, 13, 17};
  constexpr Colour kUnlit{82, 100, 129};
  constexpr Colour kHalo{70, 130, 255};
  constexpr Colour kLitEdge{200, 224, 255};
  constexpr Colour kLitCore{250, 252, 255};

  const std::vector<double> core = Blur(lit_mask, 1);
  Image cell(kDigitWidth, kDigitHeight);
  for (int y = 0; y < kDigitHeight; ++y) {
    for (int x = 0; x < kDigitWidth; ++x) {
      const std::size_t i = std::size_t(y) * kDigitWidth + x;
      // The upper edge of the face's window shades the first rows that show through it.
      const double shade = 1 - 0.35 * std::clamp((12.0 - y) / 7.0, 0.0, 1.0);
      Colour c{kGround.r * shade, kGround.g * shade, kGround.b * shade};
      c = Mix(c, kUnlit, dark_mask[i]);
      c = Mix(c, kHalo, std::min(1.0, halo[i] * 1.5));
      // A lit segment is brightest in its middle and blue-white at its edges.
      c = Mix(c, Mix(kLitEdge, kLitCore, std::min(1.0, core[i] * 1.4)), lit_mask[i]);
      if (y >= kDigitHeight - kDarkRows) c = kFoot;
      cell.At(x, y) = {ClampByte(c.r), ClampByte(c.g), ClampByte(c.b), 255};
    }
  }
  return cell;
}

}  // namespace artgen
