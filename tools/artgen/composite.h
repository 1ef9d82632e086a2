// A software model of the clock's frame composition, for looking at the artwork as the
// program layers it.
#pragma once

#include <array>
#include <vector>

#include "image.h"

namespace artgen {

struct ArtworkSet {
  Image face, hand, link_lamp, backlight, link_glow, indicator;
  std::vector<Image> digits;  // 0 to 9, then the blank cell
};

struct FrameScene {
  std::array<int, 4> upper{1, 0, 0, 9};
  std::array<int, 4> lower{10, 10, 10, 10};
  double hand_angle_deg = 0;
  bool chrono_lamp = false;
  bool et_lamp = false;
  bool backlight = false;
  bool link_down = false;
};

// The opaque 438 x 438 frame the program would show for `scene`.
Image ComposeFrame(const ArtworkSet& art, const FrameScene& scene);

}  // namespace artgen
