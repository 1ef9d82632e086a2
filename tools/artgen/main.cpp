// artgen: draws the clock's seventeen pictures and its icon and writes them in the stored
// formats. Run by hand through scripts/make-artwork; the results are committed in assets/.
//
//   vestrano_artgen ASSETS_DIR [PREVIEW_DIR]
//
// PREVIEW_DIR, when given, receives composite frames (as the program layers the pictures)
// for looking at the artwork; they are not part of the program.
#include <array>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "artwork.h"
#include "assets/embedded_assets.h"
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
  namespace assets = vestrano::assets;
  std::array<const Image*, assets::PictureCount> pictures{};
  pictures[assets::FacePicture] = &art.face;
  pictures[assets::HandPicture] = &art.hand;
  pictures[assets::LinkLampPicture] = &art.link_lamp;
  pictures[assets::BacklightPicture] = &art.backlight;
  pictures[assets::LinkGlowPicture] = &art.link_glow;
  pictures[assets::IndicatorPicture] = &art.indicator;
  for (int digit = 0; digit <= kBlankDigit; ++digit)
    pictures[assets::FirstDigitPicture + digit] = &art.digits[digit];
  // Each under its name in the program's list of pictures, in the format its name says.
  for (int i = 0; i < assets::PictureCount; ++i) {
    const std::string_view name = assets::PictureFileNames[i];
    const std::string path = dir + "/" + std::string(name);
    if (name.ends_with(".png")) {
      WritePng(*pictures[i], path);
    } else {
      WriteTiff(*pictures[i], path);
    }
  }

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
