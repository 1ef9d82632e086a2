// Small cairo helpers shared by the pictures.
#pragma once

#include <cairo.h>

namespace artgen {

void SetGrey(cairo_t* cr, double level, double alpha = 1.0);
void SetRgb255(cairo_t* cr, double r, double g, double b, double alpha = 1.0);

// Adds a rounded rectangle with edges at x0, y0, x1, y1 (edge coordinates) to the path.
void RoundedRect(cairo_t* cr, double x0, double y0, double x1, double y1, double radius);

// Fills `text` in the dial's condensed bold face, stretched so that its ink covers exactly
// pixels x0..x1 and y0..y1 (inclusive), in the current source.
void FillTextInBox(cairo_t* cr, const char* text, double x0, double y0, double x1, double y1);

}  // namespace artgen
