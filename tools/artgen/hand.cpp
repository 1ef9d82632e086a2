// The chronograph sweep hand, pointing straight up; it turns about the picture's centre.
#include <cmath>

#include "artwork.h"
#include "drawing.h"

namespace artgen {
namespace {

constexpr double kPivot = kDialSize / 2.0;  // the corner between pixels 218 and 219
constexpr double kTipY = 15;
constexpr double kBossRadius = 17.5;

void NeedlePath(cairo_t* cr) {
  // A short point, then a blade 9 pixels wide that widens to 19 where it meets the boss.
  cairo_move_to(cr, kPivot, kTipY);
  cairo_line_to(cr, kPivot + 4.5, kTipY + 10);
  cairo_line_to(cr, kPivot + 9.5, kPivot - 12);
  cairo_line_to(cr, kPivot - 9.5, kPivot - 12);
  cairo_line_to(cr, kPivot - 4.5, kTipY + 10);
  cairo_close_path(cr);
}

void DrawNeedle(cairo_t* cr) {
  // Cream enamel, a touch brighter on the left flank so the blade reads as a shallow ridge.
  cairo_pattern_t* enamel = cairo_pattern_create_linear(kPivot - 9.5, 0, kPivot + 9.5, 0);
  cairo_pattern_add_color_stop_rgb(enamel, 0.0, 236 / 255.0, 225 / 255.0, 222 / 255.0);
  cairo_pattern_add_color_stop_rgb(enamel, 0.45, 246 / 255.0, 236 / 255.0, 234 / 255.0);
  cairo_pattern_add_color_stop_rgb(enamel, 0.55, 240 / 255.0, 229 / 255.0, 227 / 255.0);
  cairo_pattern_add_color_stop_rgb(enamel, 1.0, 226 / 255.0, 215 / 255.0, 212 / 255.0);
  cairo_set_source(cr, enamel);
  NeedlePath(cr);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(enamel);
  SetRgb255(cr, 40, 36, 34);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
}

void DrawBoss(cairo_t* cr) {
  SetRgb255(cr, 40, 36, 34);
  cairo_arc(cr, kPivot, kPivot, kBossRadius + 0.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_t* dome =
      cairo_pattern_create_radial(kPivot - 5, kPivot - 6, 1, kPivot, kPivot, kBossRadius);
  cairo_pattern_add_color_stop_rgb(dome, 0.0, 250 / 255.0, 243 / 255.0, 230 / 255.0);
  cairo_pattern_add_color_stop_rgb(dome, 0.6, 238 / 255.0, 228 / 255.0, 211 / 255.0);
  cairo_pattern_add_color_stop_rgb(dome, 1.0, 205 / 255.0, 193 / 255.0, 174 / 255.0);
  cairo_set_source(cr, dome);
  cairo_arc(cr, kPivot, kPivot, kBossRadius - 0.5, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);
  // The arbor through the middle.
  SetRgb255(cr, 120, 112, 100);
  cairo_arc(cr, kPivot, kPivot, 3, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace

Image DrawHand() {
  Canvas canvas(kDialSize, kDialSize);
  cairo_t* cr = canvas.Cr();
  DrawNeedle(cr);
  DrawBoss(cr);
  return canvas.ToImage();
}

}  // namespace artgen
