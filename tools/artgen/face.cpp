// The dial face: a near-black square carrying the chronograph scale, the captions, two lamp
// glasses and two readout windows through which the digit cells behind it are seen.
#include <cmath>

#include "artwork.h"
#include "drawing.h"

namespace artgen {
namespace {

constexpr double kCentreX = 218.5;  // the dial's centre: pixel (218, 220)
constexpr double kCentreY = 220.5;

struct Window {
  double x0, y0, x1, y1;  // edge coordinates: pixels x0..x1-1, y0..y1-1 are inside
};
constexpr Window kUpperWindow{106, 118, 327, 200};
constexpr Window kLowerWindow{106, 245, 327, 327};
constexpr double kWindowRadius = 7;
constexpr double kBevel = 3;

void DrawTicks(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, kCentreX, kCentreY);
  for (int i = 0; i < 60; ++i) {
    const bool major = i % 5 == 0;
    const double width = major ? 7 : 4;
    const double inner = major ? 180 : 181;
    const double outer = major ? 219 : 199;
    cairo_save(cr);
    cairo_rotate(cr, i * M_PI / 30);
    // Printed paint: a flat light grey, a shade brighter along the tick's middle.
    cairo_pattern_t* paint = cairo_pattern_create_linear(-width / 2, 0, width / 2, 0);
    cairo_pattern_add_color_stop_rgb(paint, 0.0, 186 / 255.0, 186 / 255.0, 184 / 255.0);
    cairo_pattern_add_color_stop_rgb(paint, 0.5, 200 / 255.0, 200 / 255.0, 198 / 255.0);
    cairo_pattern_add_color_stop_rgb(paint, 1.0, 186 / 255.0, 186 / 255.0, 184 / 255.0);
    cairo_set_source(cr, paint);
    cairo_rectangle(cr, -width / 2, -outer, width, outer - inner);
    cairo_fill(cr);
    cairo_pattern_destroy(paint);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

void DrawNumerals(cairo_t* cr) {
  // Upright numerals on a ring just inside the ticks, each stretched into a narrow box.
  constexpr const char* kLabels[] = {"60", "10", "20", "30", "40", "50"};
  constexpr double kRingRadius = 157;
  constexpr double kHalfWidth = 20.5, kHalfHeight = 18;
  SetGrey(cr, 200);
  for (int i = 0; i < 6; ++i) {
    const double angle = i * M_PI / 3;
    const double cx = kCentreX - 2 + kRingRadius * std::sin(angle);
    const double cy = kCentreY + 3 - kRingRadius * std::cos(angle);
    FillTextInBox(cr, kLabels[i], std::round(cx - kHalfWidth), std::round(cy - kHalfHeight),
                  std::round(cx + kHalfWidth) - 1, std::round(cy + kHalfHeight) - 1);
  }
}

void DrawCaptions(cairo_t* cr) {
  SetGrey(cr, 242);
  FillTextInBox(cr, "TIME", 196, 93, 243, 109);
  FillTextInBox(cr, "ET", 170, 336, 191, 352);
  FillTextInBox(cr, "CHR", 237, 336, 277, 352);
}

// A recessed window with a machined chamfer: the lower edge faces the light and shines, the
// upper edge is in shade, and a fine dark line parts the chamfer from the paint.
void DrawWindowFrame(cairo_t* cr, const Window& w) {
  SetGrey(cr, 40);
  RoundedRect(cr, w.x0 - kBevel - 0.8, w.y0 - kBevel - 0.8, w.x1 + kBevel + 0.8,
              w.y1 + kBevel + 0.8, kWindowRadius + kBevel + 0.8);
  cairo_fill(cr);

  cairo_pattern_t* chamfer = cairo_pattern_create_linear(0, w.y0 - kBevel, 0, w.y1 + kBevel);
  cairo_pattern_add_color_stop_rgb(chamfer, 0.0, 122 / 255.0, 122 / 255.0, 125 / 255.0);
  cairo_pattern_add_color_stop_rgb(chamfer, 0.5, 150 / 255.0, 150 / 255.0, 153 / 255.0);
  cairo_pattern_add_color_stop_rgb(chamfer, 1.0, 190 / 255.0, 190 / 255.0, 192 / 255.0);
  cairo_set_source(cr, chamfer);
  RoundedRect(cr, w.x0 - kBevel, w.y0 - kBevel, w.x1 + kBevel, w.y1 + kBevel,
              kWindowRadius + kBevel);
  cairo_fill(cr);
  cairo_pattern_destroy(chamfer);

  // The sharp inner edge catches a little more light on the sides than the flat does.
  cairo_pattern_t* edge = cairo_pattern_create_linear(w.x0, 0, w.x1, 0);
  cairo_pattern_add_color_stop_rgba(edge, 0.0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(edge, 0.5, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(edge, 1.0, 1, 1, 1, 0.10);
  cairo_set_source(cr, edge);
  cairo_set_line_width(cr, 1.0);
  RoundedRect(cr, w.x0 - 0.5, w.y0 - 0.5, w.x1 + 0.5, w.y1 + 0.5, kWindowRadius + 0.5);
  cairo_stroke(cr);
  cairo_pattern_destroy(edge);
}

void CutWindow(cairo_t* cr, const Window& w) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  RoundedRect(cr, w.x0, w.y0, w.x1, w.y1, kWindowRadius);
  cairo_fill(cr);
  cairo_restore(cr);
}

// A dark lamp glass seen from the front: a sphere of smoky purple-grey in a thin black
// seat, lit from above, with a small bright reflection on its crown.
void DrawLampGlass(cairo_t* cr, double cx, double cy) {
  constexpr double kRadius = 15;
  SetGrey(cr, 0);
  cairo_arc(cr, cx, cy, kRadius + 1.2, 0, 2 * M_PI);
  cairo_fill(cr);

  cairo_pattern_t* glass = cairo_pattern_create_radial(cx - 3, cy - 4, 1, cx, cy, kRadius);
  cairo_pattern_add_color_stop_rgb(glass, 0.0, 96 / 255.0, 86 / 255.0, 95 / 255.0);
  cairo_pattern_add_color_stop_rgb(glass, 0.55, 70 / 255.0, 61 / 255.0, 69 / 255.0);
  cairo_pattern_add_color_stop_rgb(glass, 1.0, 30 / 255.0, 26 / 255.0, 30 / 255.0);
  cairo_set_source(cr, glass);
  cairo_arc(cr, cx, cy, kRadius, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(glass);

  cairo_pattern_t* glint = cairo_pattern_create_radial(cx, cy - 0.5, 0, cx, cy - 0.5, 3.2);
  cairo_pattern_add_color_stop_rgba(glint, 0.0, 1, 1, 1, 1);
  cairo_pattern_add_color_stop_rgba(glint, 0.45, 1, 1, 1, 0.85);
  cairo_pattern_add_color_stop_rgba(glint, 1.0, 1, 1, 1, 0);
  cairo_set_source(cr, glint);
  cairo_arc(cr, cx, cy - 0.5, 3.2, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(glint);
}

}  // namespace

Image DrawFace() {
  Canvas canvas(kDialSize, kDialSize);
  cairo_t* cr = canvas.Cr();
  SetRgb255(cr, 3, 3, 3);
  cairo_paint(cr);

  DrawTicks(cr);
  DrawNumerals(cr);
  DrawCaptions(cr);
  DrawWindowFrame(cr, kUpperWindow);
  DrawWindowFrame(cr, kLowerWindow);
  DrawLampGlass(cr, 177.5, 372.5);
  DrawLampGlass(cr, 254.5, 371.5);
  CutWindow(cr, kUpperWindow);
  CutWindow(cr, kLowerWindow);
  return canvas.ToImage();
}

}  // namespace artgen
