// The program's icon: the instrument drawn again at icon size, its strokes thickened so that
// they still read at 48, 32 and 16 pixels (a plain reduction of the face turns to mush).
#include <algorithm>
#include <array>
#include <cmath>

#include "artwork.h"
#include "drawing.h"

namespace artgen {
namespace {

constexpr double kCentreX = 218.5;
constexpr double kCentreY = 220.5;

// Bold seven-segment digit as plain bars in a cell of w x h dial units at (x, y).
void DrawBarDigit(cairo_t* cr, int digit, double x, double y, double w, double h, double t) {
  constexpr std::array<std::array<bool, 7>, 10> kLit{{{1, 1, 1, 1, 1, 1, 0},
                                                      {0, 1, 1, 0, 0, 0, 0},
                                                      {1, 1, 0, 1, 1, 0, 1},
                                                      {1, 1, 1, 1, 0, 0, 1},
                                                      {0, 1, 1, 0, 0, 1, 1},
                                                      {1, 0, 1, 1, 0, 1, 1},
                                                      {1, 0, 1, 1, 1, 1, 1},
                                                      {1, 1, 1, 0, 0, 0, 0},
                                                      {1, 1, 1, 1, 1, 1, 1},
                                                      {1, 1, 1, 1, 0, 1, 1}}};
  const double m = y + (h - t) / 2;
  const double bars[7][4] = {
      {x, y, w, t},         {x + w - t, y, t, h / 2}, {x + w - t, y + h / 2, t, h / 2},
      {x, y + h - t, w, t}, {x, y + h / 2, t, h / 2}, {x, y, t, h / 2},
      {x, m, w, t}};
  for (int s = 0; s < 7; ++s) {
    if (!kLit[digit][s]) continue;
    cairo_rectangle(cr, bars[s][0], bars[s][1], bars[s][2], bars[s][3]);
  }
  cairo_fill(cr);
}

void DrawIconWindow(cairo_t* cr, double y0, double y1, std::array<int, 4> digits, double pixel) {
  const double border = std::max(3.0, 0.9 * pixel);
  SetGrey(cr, 150);
  RoundedRect(cr, 106 - border, y0 - border, 327 + border, y1 + border, 7 + border);
  cairo_fill(cr);
  SetRgb255(cr, 37, 41, 57);
  RoundedRect(cr, 106, y0, 327, y1, 7);
  cairo_fill(cr);
  // Four digits across the window; below 32 pixels only their glow can be seen anyway.
  const double margin_x = 12, margin_y = std::max(10.0, 1.0 * pixel);
  const double cell = (327 - 106 - 2 * margin_x) / 4;
  const double stroke = std::max(7.0, 1.1 * pixel);
  SetRgb255(cr, 235, 242, 255);
  for (int i = 0; i < 4; ++i) {
    DrawBarDigit(cr, digits[i], 106 + margin_x + i * cell + cell * 0.15, y0 + margin_y, cell * 0.7,
                 (y1 - y0) - 2 * margin_y, stroke);
  }
}

}  // namespace

Image DrawIcon(int size) {
  Canvas canvas(size, size);
  cairo_t* cr = canvas.Cr();
  const double pixel = double(kDialSize) / size;  // one icon pixel in dial units
  cairo_scale(cr, 1 / pixel, 1 / pixel);
  SetRgb255(cr, 3, 3, 3);
  cairo_paint(cr);

  // The twelve long ticks, and at the largest size the short ones between them.
  cairo_save(cr);
  cairo_translate(cr, kCentreX, kCentreY);
  for (int i = 0; i < 60; ++i) {
    const bool major = i % 5 == 0;
    if (!major && size < 48) continue;
    if (size < 24 && i % 15 != 0) continue;  // at the smallest size only the quarters
    const double width = major ? std::max(7.0, 1.5 * pixel) : std::max(4.0, 0.8 * pixel);
    const double length =
        major ? std::max(38.0, (size < 24 ? 2.0 : 3.5) * pixel) : std::max(18.0, 1.5 * pixel);
    cairo_save(cr);
    cairo_rotate(cr, i * M_PI / 30);
    SetGrey(cr, major ? 215 : 150);
    cairo_rectangle(cr, -width / 2, -219, width, length);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_restore(cr);

  DrawIconWindow(cr, 118, 200, {1, 0, 1, 0}, pixel);
  DrawIconWindow(cr, 245, 327, {0, 0, 0, 3}, pixel);

  // The lit CHR lamp.
  SetRgb255(cr, 40, 255, 40);
  cairo_arc(cr, 256, 372, std::max(15.0, 1.6 * pixel), 0, 2 * M_PI);
  cairo_fill(cr);

  // The sweep hand at the numeral 10, with its boss.
  cairo_save(cr);
  cairo_translate(cr, 219, 219);
  cairo_rotate(cr, M_PI / 3);
  const double half = std::max(5.0, 0.9 * pixel);
  SetRgb255(cr, 242, 231, 229);
  cairo_move_to(cr, -half, 0);
  cairo_line_to(cr, -half * 0.6, -200);
  cairo_line_to(cr, half * 0.6, -200);
  cairo_line_to(cr, half, 0);
  cairo_close_path(cr);
  cairo_fill(cr);
  SetRgb255(cr, 238, 228, 211);
  cairo_arc(cr, 0, 0, std::max(17.5, 1.5 * pixel), 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_restore(cr);
  return canvas.ToImage();
}

}  // namespace artgen
