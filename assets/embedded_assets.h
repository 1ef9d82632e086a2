// The artwork, built into the program: the seventeen pictures in decoding order, and the icon.
// No picture file is read at run time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/picture_list.h"

namespace vestrano::assets {

// Positions in the decoding order (picture number - 1), from picture_list.h.
enum PictureIndex : int {
#define VESTRANO_PICTURE_INDEX(name, symbol, file) name,
  VESTRANO_PICTURE_LIST(VESTRANO_PICTURE_INDEX)
#undef VESTRANO_PICTURE_INDEX
      PictureCount
};

// The digit cells follow one another: digit d is picture Digit0Picture + d, then the blank one.
inline constexpr int FirstDigitPicture = Digit0Picture;
static_assert(Digit9Picture == FirstDigitPicture + 9 && BlankDigitPicture == Digit9Picture + 1);

// The file each picture is made from and stored in, in assets/ (for tools/artgen).
inline constexpr std::array<std::string_view, PictureCount> PictureFileNames{
#define VESTRANO_PICTURE_FILE(name, symbol, file) file,
    VESTRANO_PICTURE_LIST(VESTRANO_PICTURE_FILE)
#undef VESTRANO_PICTURE_FILE
};

// Pictures 1 to 17 (index 0 to 16), in PictureIndex order. Each is a complete PNG or TIFF
// file. Any thread. An index outside 0 to 16 gives an empty span.
std::span<const std::uint8_t> Picture(int index);

// The window icon: a 48 x 48 PNG miniature of the instrument. Any thread.
std::span<const std::uint8_t> IconPng();

}  // namespace vestrano::assets
