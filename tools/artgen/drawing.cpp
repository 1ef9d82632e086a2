#include "drawing.h"

#include <cmath>

namespace artgen {

void SetGrey(cairo_t* cr, double level, double alpha) { SetRgb255(cr, level, level, level, alpha); }

void SetRgb255(cairo_t* cr, double r, double g, double b, double alpha) {
  cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, alpha);
}

void RoundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void FillTextInBox(cairo_t* cr, const char* text, double x0, double y0, double x1, double y1) {
  cairo_save(cr);
  // Outlines only, unhinted: the same shapes whatever the font configuration says.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 100);

  // Measure the ink at the origin, then map that box onto the wanted one.
  cairo_new_path(cr);
  cairo_move_to(cr, 0, 0);
  cairo_text_path(cr, text);
  double ix0, iy0, ix1, iy1;
  cairo_fill_extents(cr, &ix0, &iy0, &ix1, &iy1);
  cairo_new_path(cr);

  const double sx = (x1 + 1 - x0) / (ix1 - ix0);
  const double sy = (y1 + 1 - y0) / (iy1 - iy0);
  cairo_translate(cr, x0 - ix0 * sx, y0 - iy0 * sy);
  cairo_scale(cr, sx, sy);
  cairo_move_to(cr, 0, 0);
  cairo_text_path(cr, text);
  cairo_restore(cr);  // the path keeps the device coordinates it was made in
  cairo_fill(cr);
}

}  // namespace artgen
