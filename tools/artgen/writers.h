// The stored formats of the artwork, written byte for byte the same on every run: no
// timestamps, no gamma chunks, fixed compression settings.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace artgen {

// PNG: 8 bits a sample, colour type RGBA, not interlaced, straight alpha, no gAMA/sRGB/iCCP.
void WritePng(const Image& image, const std::string& path);

// TIFF: little-endian, one RGB image, 3 contiguous 8-bit samples, LZW without predictor,
// 8 rows a strip, 72 dpi. The alpha of `image` is ignored (the digit cells are opaque).
void WriteTiff(const Image& image, const std::string& path);

// Windows icon: one 8-bit palettised BMP image per entry, each with its own 256-colour palette
// and an all-opaque mask. The images must be opaque and at most 256 pixels wide and high.
void WriteIco(const std::vector<Image>& images, const std::string& path);

}  // namespace artgen
