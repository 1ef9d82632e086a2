/*
 * Turns what is drawn on a cairo surface into a picture with straight alpha, and rounds computed
 * channel values to bytes.
 */
#include "image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace artgen {

// Rounds before it clamps, so 254.5 gives 255 and -3 gives 0.
std::uint8_t ClampByte(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_.get())) {
  // Cairo reports a failed creation through an error object's status, not a null pointer.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cairo could not make a canvas");
  }
}

Image Canvas::ToImage(Rgba transparent_colour) const {
  // Pending drawing must reach the pixel memory before it is read below.
  cairo_surface_flush(surface_.get());
  const int width = cairo_image_surface_get_width(surface_.get());
  const int height = cairo_image_surface_get_height(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  Image image(width, height);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by stride, since cairo may pad them.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      const unsigned a = argb >> 24;
      if (a == 0) {
        image.At(x, y) = {transparent_colour.r, transparent_colour.g, transparent_colour.b, 0};
        continue;
      }
      // Premultiplied channel p = c * a / 255, rounded: invert with rounding, never past 255.
      auto straight = [a](unsigned p) {
        // With a = 128, p = 64 gives (16320 + 64) / 128 = 128; a is never 0 here.
        return static_cast<std::uint8_t>(std::min(255u, (p * 255u + a / 2) / a));
      };
      image.At(x, y) = {straight((argb >> 16) & 0xff), straight((argb >> 8) & 0xff),
                        straight(argb & 0xff), static_cast<std::uint8_t>(a)};
    }
  }
  return image;
}

}  // namespace artgen
