// artgen: draws the clock's seventeen pictures and its icon and writes them in the stored
// formats. Run by hand through scripts/make-artwork; the results are committed in assets/.
//
//   vestrano_artgen ASSETS_DIR [PREVIEW_DIR]
//
// PREVIEW_DIR, when given, receives composite frames (as the program layers the pictures)
// for looking at the artwork; they are not part of the program.
#include <cstdio>
#include <exception>
#include <string>

#include "artwork.h"
#include "composite.h"
#include "writers.h"

namespace artgen {
namespace {

ArtworkSet DrawAll() {
  ArtworkSet art{DrawFace(),          DrawHand(), DrawLinkLamp(), DrawBacklight(), DrawLinkGlow(),
                 DrawIndicatorLamp(), {}};
  for (int digit = 0; digit <= kBlankDigit; ++digit) art.digits.push_back(DrawDigitCell(digit));
  return art;
}

void WriteAssets(const ArtworkSet& art, const std::string& dir) {
  WritePng(art.face, dir + "/face.png");
  WritePng(art.hand, dir + "/hand.png");
  WritePng(art.link_lamp, dir + "/link_lamp.png");
  WritePng(art.backlight, dir + "/backlight.png");
  WritePng(art.link_glow, dir + "/link_glow.png");
  WritePng(art.indicator, dir + "/indicator_lamp.png");
  for (int digit = 0; digit <= 9; ++digit) {
    WriteTiff(art.digits[digit], dir + "/digit_" + std::to_string(digit) + ".tif");
  }
  WriteTiff(art.digits[kBlankDigit], dir + "/digit_blank.tif");

  WritePng(DrawIcon(48), dir + "/icon_48.png");
  WriteIco({DrawIcon(48), DrawIcon(32), DrawIcon(16)}, dir + "/vestrano.ico");
}

void WritePreviews(const ArtworkSet& art, const std::string& dir) {
  FrameScene day;
  day.upper = {1, 4, 2, 7};
  day.lower = {0, 0, 1, 2};
  day.hand_angle_deg = 42;
  day.chrono_lamp = true;
  WritePng(ComposeFrame(art, day), dir + "/frame_day.png");

  FrameScene night = day;
  night.et_lamp = true;
  night.backlight = true;
  night.link_down = true;
  night.lower = {10, 10, 10, 10};
  night.upper = {0, 6, 5, 9};
  night.hand_angle_deg = 0;
  WritePng(ComposeFrame(art, night), dir + "/frame_night.png");

  FrameScene digits;
  digits.upper = {8, 8, 8, 8};
  digits.lower = {10, 10, 10, 10};
  digits.hand_angle_deg = 200;
  digits.link_down = true;
  WritePng(ComposeFrame(art, digits), dir + "/frame_segments.png");
}

}  // namespace
}  // namespace artgen

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s ASSETS_DIR [PREVIEW_DIR]\n", argv[0]);
    return 2;
  }
  try {
    const artgen::ArtworkSet art = artgen::DrawAll();
    artgen::WriteAssets(art, argv[1]);
    if (argc == 3) artgen::WritePreviews(art, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "artgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
