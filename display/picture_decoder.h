// Picture decoding from memory: PNG (libpng, 8-bit RGBA) and TIFF (libtiff's RGBA image reader
// over an in-memory client). The format is recognised from the data. Any thread; no globals.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vestrano {

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom, 4 bytes a pixel.
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0; }
};

// Any thread. An empty picture when the data is neither a PNG nor a TIFF, or does not decode
// whole (a damaged strip or any error the library reports). A picture without alpha gets
// alpha 255 everywhere.
DecodedPicture DecodePicture(std::span<const std::uint8_t> file);

}  // namespace vestrano
