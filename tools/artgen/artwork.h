// The seventeen pictures of the clock and the miniature used for its icon, drawn from code.
#pragma once

#include "image.h"

namespace artgen {

inline constexpr int kDialSize = 438;
inline constexpr int kDigitWidth = 58;
inline constexpr int kDigitHeight = 92;
inline constexpr int kBlankDigit = 10;

Image DrawFace();
Image DrawHand();
Image DrawLinkLamp();
Image DrawBacklight();
Image DrawLinkGlow();
Image DrawIndicatorLamp();
// 0 to 9, or kBlankDigit for the cell with every segment dark.
Image DrawDigitCell(int digit);
// The instrument in miniature, size x size pixels, opaque.
Image DrawIcon(int size);

}  // namespace artgen
