// Pictures as the generator handles them: straight (not premultiplied) 8-bit RGBA, and a
// cairo canvas that draws into premultiplied ARGB32 and hands back such a picture.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace artgen {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // rows top to bottom

  Image() = default;
  Image(int w, int h, Rgba fill = {}) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgba& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgba& At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Owns one cairo image surface and its context.
class Canvas {
 public:
  Canvas(int width, int height);
  cairo_t* Cr() const { return cr_.get(); }
  cairo_surface_t* Surface() const { return surface_.get(); }
  // Un-premultiplies the surface into straight alpha; fully transparent pixels get
  // `transparent_colour` so bilinear filtering never pulls a stray colour into the edges.
  Image ToImage(Rgba transparent_colour = {}) const;

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
  std::unique_ptr<cairo_t, ContextDeleter> cr_;
};

std::uint8_t ClampByte(double value);

}  // namespace artgen
