// The artwork, built into the program: the seventeen pictures in decoding order, and the icon.
// No picture file is read at run time.
#pragma once

#include <cstdint>
#include <span>

namespace vestrano::assets {

inline constexpr int PictureCount = 17;

// Pictures 1 to 17 (index 0 to 16): face, hand, link lamp, backlight, link glow, indicator
// lamp, digits 0 to 9, blank digit. Each is a complete PNG or TIFF file. Any thread.
// An index outside 0 to 16 gives an empty span.
std::span<const std::uint8_t> Picture(int index);

// The window icon: a 48 x 48 PNG miniature of the instrument. Any thread.
std::span<const std::uint8_t> IconPng();

}  // namespace vestrano::assets
