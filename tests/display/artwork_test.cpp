// The built-in artwork, decoded by the program's own decoder: the stored formats, and the
// properties the frame composition relies on (sizes, where pictures are opaque or clear,
// the lamps' alpha limits, the backlight's hue, the hand's pivot). Sample points and rules
// only; the pictures themselves may be redrawn freely within them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/picture_decoder.h"

namespace vestrano {
namespace {

using assets::BacklightPicture;
using assets::BlankDigitPicture;
using assets::FacePicture;
using assets::FirstDigitPicture;
using assets::HandPicture;
using assets::IndicatorPicture;
using assets::LinkGlowPicture;
using assets::LinkLampPicture;

struct Pixel {
  int r, g, b, a;
};

// Owns the decoded pixels, so the value Decode returns stands on its own.
class Picture {
 public:
  explicit Picture(DecodedPicture decoded) : p_(std::move(decoded)) {}
  int Width() const { return p_.width; }
  int Height() const { return p_.height; }
  Pixel At(int x, int y) const {
    // Rows run top to bottom with four bytes a pixel. In a 58 pixel wide digit cell, (1, 1) starts
    // at byte (58 + 1) * 4 = 236. Callers keep x and y inside the picture.
    const std::size_t i = (std::size_t(y) * p_.width + x) * 4;
    return {p_.rgba[i], p_.rgba[i + 1], p_.rgba[i + 2], p_.rgba[i + 3]};
  }
  int Alpha(int x, int y) const { return At(x, y).a; }

 private:
  DecodedPicture p_;
};

// The index counts from 0, while the failure messages print index + 1.
Picture Decode(int index) { return Picture(DecodePicture(assets::Picture(index))); }

std::uint32_t Big32(std::span<const std::uint8_t> d, std::size_t at) {
  // Each byte is widened before its shift, since a byte promoted to int could reach the sign bit
  // at 24. The bytes 0, 0, 0, 13 give 13.
  return std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
         std::uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// Chunk types of a PNG file in order, with the IHDR fields kept aside.
struct PngLayout {
  bool signature_ok = false;
  std::vector<std::string> chunks;
  // Interlace starts at -1 because 0 is the value the test wants; a file without a usable IHDR
  // must not pass as non-interlaced.
  int width = 0, height = 0, bit_depth = 0, colour_type = 0, interlace = -1;
};

// Walks the chunks by their length fields and neither inflates data nor checks CRCs. Without the
// signature the layout comes back with signature_ok false and no chunks.
PngLayout ReadPngLayout(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PngLayout layout;
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return layout;
  layout.signature_ok = true;
  // Twelve bytes is the smallest chunk: length, type and CRC at four bytes each, with no data.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = Big32(file, at);
    const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
    layout.chunks.push_back(type);
    if (type == "IHDR" && length == 13) {
      // Chunk data begins 8 bytes in, after length and type, so the width is at 8, the height at
      // 12 and the one-byte fields follow from 16.
      layout.width = int(Big32(file, at + 8));
      layout.height = int(Big32(file, at + 12));
      layout.bit_depth = file[at + 16];
      layout.colour_type = file[at + 17];
      layout.interlace = file[at + 20];
    }
    // The length covers the data alone. IHDR with its 13 bytes moves the position by 25, from 8 to
    // 33.
    at += 12 + std::size_t(length);
  }
  return layout;
}

// The tags of a little-endian TIFF's first directory: tag -> (count, first values). Values
// stored out of line are followed for SHORT, LONG and RATIONAL (numerator / denominator).
struct TiffLayout {
  bool little_endian = false;
  std::map<int, std::vector<double>> tags;
  // Starts at 1 so that only a directory really read as the last one can give the 0 the test
  // expects.
  std::uint32_t next_directory = 1;
};

// Reads the header, then the first directory: a 2-byte entry count, 12-byte entries and a 4-byte
// offset to the next directory. Any other header, big-endian TIFF included, returns an empty
// layout.
TiffLayout ReadTiffLayout(std::span<const std::uint8_t> d) {
  auto u16 = [&](std::size_t at) { return unsigned(d[at] | d[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | u16(at + 2) << 16); };
  TiffLayout layout;
  if (d.size() < 8 || d[0] != 'I' || d[1] != 'I' || u16(2) != 42) return layout;
  layout.little_endian = true;
  const std::size_t directory = u32(4);
  const unsigned entries = u16(directory);
  for (unsigned i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + 12 * i;
    const unsigned type = u16(entry + 2);
    const std::uint32_t count = u32(entry + 4);
    // SHORT takes 2 bytes, LONG 4 and RATIONAL 8; every other type is counted as 1 byte.
    const unsigned size = type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : 1;
    // Values that fit in four bytes sit in the entry itself, otherwise the entry holds their
    // offset. One SHORT is inline, while the three SHORTs of BitsPerSample take 6 bytes and are
    // stored elsewhere.
    const std::size_t values = size * count <= 4 ? entry + 8 : u32(entry + 8);
    // The lookup creates the tag before its values are read, so a tag of an unhandled type is
    // present with an empty list.
    std::vector<double>& out = layout.tags[int(u16(entry))];
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::size_t at = values + std::size_t(k) * size;
      if (type == 3) out.push_back(u16(at));
      if (type == 4) out.push_back(u32(at));
      // A RATIONAL is two LONGs, so 72 over 1 becomes 72.
      if (type == 5) out.push_back(double(u32(at)) / u32(at + 4));
      if (type == 1) out.push_back(d[at]);
    }
  }
  layout.next_directory = u32(directory + 2 + 12 * entries);
  return layout;
}

TEST(Artwork, EveryPictureDecodesAtItsSize) {
  const struct {
    int index, width, height;
  } cases[] = {{FacePicture, 438, 438},         {HandPicture, 438, 438},
               {LinkLampPicture, 30, 30},       {BacklightPicture, 438, 438},
               {LinkGlowPicture, 30, 30},       {IndicatorPicture, 41, 41},
               {assets::Digit0Picture, 58, 92}, {assets::Digit1Picture, 58, 92},
               {assets::Digit2Picture, 58, 92}, {assets::Digit3Picture, 58, 92},
               {assets::Digit4Picture, 58, 92}, {assets::Digit5Picture, 58, 92},
               {assets::Digit6Picture, 58, 92}, {assets::Digit7Picture, 58, 92},
               {assets::Digit8Picture, 58, 92}, {assets::Digit9Picture, 58, 92},
               {BlankDigitPicture, 58, 92}};
  for (const auto& c : cases) {
    const Picture picture = Decode(c.index);
    EXPECT_EQ(picture.Width(), c.width) << "picture " << c.index + 1;
    EXPECT_EQ(picture.Height(), c.height) << "picture " << c.index + 1;
  }
  // One step outside each end of the index range must give an empty span.
  EXPECT_TRUE(assets::Picture(-1).empty());
  EXPECT_TRUE(assets::Picture(assets::PictureCount).empty());
}

TEST(Artwork, PngPicturesAreEightBitRgbaWithoutInterlaceOrGamma) {
  // The loop needs the PNG pictures to have consecutive indexes, from the face to the indicator.
  for (int index = FacePicture; index <= IndicatorPicture; ++index) {
    const PngLayout png = ReadPngLayout(assets::Picture(index));
    ASSERT_TRUE(png.signature_ok) << "picture " << index + 1;
    ASSERT_FALSE(png.chunks.empty());
    EXPECT_EQ(png.chunks.front(), "IHDR");
    EXPECT_EQ(png.chunks.back(), "IEND");
    EXPECT_EQ(png.bit_depth, 8) << "picture " << index + 1;
    // Colour type 6 is RGB with an alpha channel.
    EXPECT_EQ(png.colour_type, 6) << "picture " << index + 1;
    EXPECT_EQ(png.interlace, 0) << "picture " << index + 1;
    // These chunks describe how samples map to colours, and a decoder that honours them may change
    // the sample values the other tests check.
    for (const char* colour_chunk : {"gAMA", "sRGB", "iCCP", "cHRM"}) {
      EXPECT_EQ(std::count(png.chunks.begin(), png.chunks.end(), colour_chunk), 0)
          << colour_chunk << " in picture " << index + 1;
    }
  }
}

TEST(Artwork, DigitPicturesAreLzwStripsOfEightRgbRows) {
  constexpr int kCompression = 259, kPhotometric = 262, kStripOffsets = 273, kSamplesPerPixel = 277,
                kRowsPerStrip = 278, kBitsPerSample = 258, kXResolution = 282, kYResolution = 283,
                kPlanarConfig = 284, kResolutionUnit = 296, kPredictor = 317, kExtraSamples = 338;
  for (int index = FirstDigitPicture; index <= BlankDigitPicture; ++index) {
    SCOPED_TRACE("picture " + std::to_string(index + 1));
    const TiffLayout tiff = ReadTiffLayout(assets::Picture(index));
    // A rejected header leaves the tag map empty, so the checks below would only repeat the same
    // failure.
    ASSERT_TRUE(tiff.little_endian);
    // A missing tag reads as an empty list, so a required tag fails its comparison instead of
    // throwing, and an optional one can be tested with empty().
    auto tag = [&](int id) {
      return tiff.tags.count(id) ? tiff.tags.at(id) : std::vector<double>{};
    };
    EXPECT_EQ(tag(kCompression), std::vector<double>{5});  // LZW
    EXPECT_EQ(tag(kPhotometric), std::vector<double>{2});  // RGB
    EXPECT_EQ(tag(kSamplesPerPixel), std::vector<double>{3});
    EXPECT_EQ(tag(kBitsPerSample), (std::vector<double>{8, 8, 8}));
    EXPECT_EQ(tag(kRowsPerStrip), std::vector<double>{8});
    // 92 rows at 8 a strip make 11 full strips and a last one of 4 rows.
    EXPECT_EQ(tag(kStripOffsets).size(), 12u);
    EXPECT_EQ(tag(kXResolution), std::vector<double>{72});
    EXPECT_EQ(tag(kYResolution), std::vector<double>{72});
    EXPECT_EQ(tag(kResolutionUnit), std::vector<double>{2});  // inch
    // Absent tags take their defaults: contiguous samples, no predictor, no alpha.
    EXPECT_TRUE(tag(kPlanarConfig).empty() || tag(kPlanarConfig) == std::vector<double>{1});
    EXPECT_TRUE(tag(kPredictor).empty() || tag(kPredictor) == std::vector<double>{1});
    EXPECT_TRUE(tag(kExtraSamples).empty());
    EXPECT_EQ(tiff.next_directory, 0u) << "more than one image";
  }
}

TEST(Artwork, DigitCellsAreOpaqueEverywhere) {
  for (int index = FirstDigitPicture; index <= BlankDigitPicture; ++index) {
    const Picture cell = Decode(index);
    // Counted and checked once a picture, so a bad cell gives one message rather than thousands.
    int transparent = 0;
    for (int y = 0; y < cell.Height(); ++y) {
      for (int x = 0; x < cell.Width(); ++x) transparent += cell.Alpha(x, y) != 255;
    }
    EXPECT_EQ(transparent, 0) << "picture " << index + 1;
  }
}

// A lit segment is near-white; the cell's ground and its dark segments are not.
bool LitAt(const Picture& cell, int x, int y) {
  const Pixel p = cell.At(x, y);
  // The darkest of the three channels decides, so a strong single colour is not lit: (255, 255, 0)
  // has a minimum of 0.
  return std::min({p.r, p.g, p.b}) >= 200;
}

TEST(Artwork, DigitCellsLightTheRightSegments) {
  // Sample points on the segments of the slanted digit: top, upper right, lower right,
  // bottom, lower left, upper left, middle.
  const struct {
    // The order must match the letters in the strings below. The slant shows in the x values: the
    // left side is at 16 above and 13 below.
    int x, y;
  } segment[7] = {{31, 15}, {43, 29}, {41, 64}, {25, 78}, {13, 64}, {16, 29}, {28, 46}};
  const struct {
    int index;
    const char* lit;  // one letter a segment: 1 lit, 0 dark
  } cases[] = {{assets::Digit0Picture, "1111110"}, {assets::Digit1Picture, "0110000"},
               {assets::Digit2Picture, "1101101"}, {assets::Digit3Picture, "1111001"},
               {assets::Digit4Picture, "0110011"}, {assets::Digit5Picture, "1011011"},
               {assets::Digit6Picture, "1011111"}, {assets::Digit7Picture, "1110000"},
               {assets::Digit8Picture, "1111111"}, {assets::Digit9Picture, "1111011"},
               {BlankDigitPicture, "0000000"}};
  for (const auto& c : cases) {
    const Picture cell = Decode(c.index);
    for (int s = 0; s < 7; ++s) {
      // Compared both ways, so a segment that glows when it should be dark fails too. For the 1,
      // "0110000" allows only the two right-hand segments.
      EXPECT_EQ(LitAt(cell, segment[s].x, segment[s].y), c.lit[s] == '1')
          << "picture " << c.index + 1 << ", segment " << s;
    }
  }
}

TEST(Artwork, LitEightFillsItsBoxOnTheDarkGround) {
  // The 8 lights all seven segments, so its lit pixels span the whole figure. The offset relies on
  // the digits being stored in order.
  const Picture eight = Decode(FirstDigitPicture + 8);
  // The box starts inside out, beyond the 58 by 92 cell. If no pixel is lit, these values remain
  // and the limits below fail.
  int x0 = 99, y0 = 99, x1 = -1, y1 = -1;
  for (int y = 0; y < eight.Height(); ++y) {
    for (int x = 0; x < eight.Width(); ++x) {
      if (!LitAt(eight, x, y)) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  EXPECT_NEAR(x0, 8, 2);
  EXPECT_NEAR(x1, 48, 2);
  EXPECT_NEAR(y0, 12, 2);
  EXPECT_NEAR(y1, 81, 2);
  // The corners of the cell show the dark ground, its foot darker still.
  const Pixel ground = eight.At(1, 1), foot = eight.At(1, 90);
  EXPECT_LT(std::max({ground.r, ground.g, ground.b}), 80);
  EXPECT_LT(ground.r, ground.b);  // slate blue
  // The brightest channel of each is compared, so the foot must be darker overall and not just in
  // one channel.
  EXPECT_LT(std::max({foot.r, foot.g, foot.b}), std::max({ground.r, ground.g, ground.b}));
}

// Readout windows in face coordinates, edges included, with their corner rounding.
struct Window {
  int x0, y0, x1, y1;
};
// With both edges counted, each window is 221 columns by 82 rows: 326 - 106 + 1 and 199 - 118 + 1.
constexpr Window kWindows[2] = {{106, 118, 326, 199}, {106, 245, 326, 326}};
constexpr int kCornerRadius = 7;

bool InRect(const Window& w, int x, int y) {
  return x >= w.x0 && x <= w.x1 && y >= w.y0 && y <= w.y1;
}

// Away from the rounded corners, where a pixel is wholly inside or wholly outside.
bool InCornerSquare(const Window& w, int x, int y) {
  // True in the 7 by 7 square at each corner; in the first window that is x 106 to 112 or 320 to
  // 326, combined with the like rows. It has meaning only for points already inside the window.
  const bool near_x = x < w.x0 + kCornerRadius || x > w.x1 - kCornerRadius;
  const bool near_y = y < w.y0 + kCornerRadius || y > w.y1 - kCornerRadius;
  return near_x && near_y;
}

TEST(Artwork, FaceIsOpaqueOutsideItsWindowsAndClearInside) {
  const Picture face = Decode(FacePicture);
  ASSERT_EQ(face.Width(), 438);
  int leaks = 0, covered = 0;
  for (int y = 0; y < face.Height(); ++y) {
    for (int x = 0; x < face.Width(); ++x) {
      // The windows do not overlap, so at most one of them can match a pixel.
      const Window* window = nullptr;
      for (const Window& w : kWindows) {
        if (InRect(w, x, y)) window = &w;
      }
      if (!window) {
        leaks += face.Alpha(x, y) != 255;
      } else if (!InCornerSquare(*window, x, y)) {
        // Pixels in the corner squares are counted in neither total, since the arc's soft edge may
        // give them any alpha.
        covered += face.Alpha(x, y) != 0;
      }
    }
  }
  EXPECT_EQ(leaks, 0) << "transparent pixels outside the windows";
  EXPECT_EQ(covered, 0) << "non-transparent pixels inside the windows";
  for (const Window& w : kWindows) {
    // The rounding: each corner pixel of the rectangle belongs to the face, the middle of
    // the window is clear, and so is the point a few pixels in from the corner.
    EXPECT_EQ(face.Alpha(w.x0, w.y0), 255);
    EXPECT_EQ(face.Alpha(w.x1, w.y1), 255);
    // An arc of radius 7 has its centre 7 pixels in from the corner. The corner itself is about
    // 9.9 from that centre, outside the arc; this point is about 4.2 from it, inside.
    EXPECT_EQ(face.Alpha(w.x0 + 4, w.y0 + 4), 0);
    EXPECT_EQ(face.Alpha(w.x1 - 4, w.y1 - 4), 0);
  }
}

TEST(Artwork, FaceSamplePoints) {
  const Picture face = Decode(FacePicture);
  auto grey = [&](int x, int y) {
    // The plain mean of the channels, rounded down; alpha plays no part.
    const Pixel p = face.At(x, y);
    return (p.r + p.g + p.b) / 3;
  };
  const struct {
    const char* what;
    int x, y, min_grey, max_grey;
  } cases[] = {
      {"top-left corner", 0, 0, 0, 12},        {"bottom-right corner", 437, 437, 0, 12},
      {"top-right corner", 437, 0, 0, 12},     {"dial centre", 218, 220, 0, 12},
      {"long tick at 60", 218, 20, 170, 215},  {"long tick at 30", 218, 420, 170, 215},
      {"long tick at 15", 418, 220, 170, 215}, {"short tick at 1", 237, 32, 170, 215},
      {"between ticks", 228, 25, 0, 40},
  };
  for (const auto& c : cases) {
    EXPECT_GE(grey(c.x, c.y), c.min_grey) << c.what;
    EXPECT_LE(grey(c.x, c.y), c.max_grey) << c.what;
  }
}

TEST(Artwork, IndicatorLampNeverExceedsAlpha207) {
  const Picture lamp = Decode(IndicatorPicture);
  int max_alpha = 0;
  for (int y = 0; y < lamp.Height(); ++y) {
    for (int x = 0; x < lamp.Width(); ++x) max_alpha = std::max(max_alpha, lamp.Alpha(x, y));
  }
  // Equality also demands that the limit is reached, so a lamp that is too faint fails as well.
  EXPECT_EQ(max_alpha, 207);
  EXPECT_EQ(lamp.Alpha(20, 20), 207);
  EXPECT_EQ(lamp.Alpha(0, 0), 0);
  EXPECT_EQ(lamp.Alpha(40, 40), 0);
  // The picture spans 0 to 40, which puts its middle at (20, 20); the rim sample lies 16 pixels
  // straight above.
  const Pixel core = lamp.At(20, 20), rim = lamp.At(20, 4);
  EXPECT_GT(std::min({core.r, core.g, core.b}), 220) << "white in the middle";
  EXPECT_GT(rim.g, 240);
  EXPECT_LT(std::max(rim.r, rim.b), 20) << "pure green towards the edge";
}

// One centre value serves both axes, so this suits square pictures only. A 30 pixel side runs from
// 0 to 29 and has its centre at 14.5.
double Radius(int x, int y, double centre) { return std::hypot(x - centre, y - centre); }

TEST(Artwork, LinkGlowIsClearInsideTheLampAndFadesOutwards) {
  const Picture glow = Decode(LinkGlowPicture);
  for (int y = 0; y < glow.Height(); ++y) {
    for (int x = 0; x < glow.Width(); ++x) {
      const double r = Radius(x, y, 14.5);
      // Between these radii the alpha is left to the checks along the row below. The colour is
      // checked only where a pixel is not clear.
      if (r <= 4.5 || r >= 16) {
        EXPECT_EQ(glow.Alpha(x, y), 0) << x << "," << y;
      }
      if (glow.Alpha(x, y) > 0) {
        const Pixel p = glow.At(x, y);
        EXPECT_TRUE(p.r == 255 && p.g == 0 && p.b == 0) << "pure red at " << x << "," << y;
      }
    }
  }
  // Along a radius, from just outside the lamp to the rim: strongest first, then fading.
  EXPECT_NEAR(glow.Alpha(20, 14), 176, 20);  // r ~ 5.5
  // Begins at 21 because each pixel is compared with its left neighbour, the first being the one
  // just measured at 20. Equal neighbours fail.
  for (int x = 21; x <= 29; ++x) {
    EXPECT_LT(glow.Alpha(x, 14), glow.Alpha(x - 1, 14)) << "x " << x;
  }
  EXPECT_NEAR(glow.Alpha(25, 14), 88, 20);  // halfway out, half as strong
}

TEST(Artwork, LinkLampIsARedDiscOnPixelsTenToNineteen) {
  const Picture lamp = Decode(LinkLampPicture);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // Ten pixels from 10 to 19 centre on 14.5, the same centre the glow is measured from.
      const bool in_box = x >= 10 && x <= 19 && y >= 10 && y <= 19;
      if (!in_box) {
        EXPECT_EQ(lamp.Alpha(x, y), 0) << x << "," << y;
      }
    }
  }
  for (int edge : {10, 19}) {  // the disc reaches every edge row and column of that box
    // The largest alpha along each edge line is kept. Anything above 0 will do, so a soft rim
    // passes but a smaller or shifted disc does not.
    int row = 0, column = 0;
    for (int i = 10; i <= 19; ++i) {
      row = std::max(row, lamp.Alpha(i, edge));
      column = std::max(column, lamp.Alpha(edge, i));
    }
    EXPECT_GT(row, 0) << "row " << edge;
    EXPECT_GT(column, 0) << "column " << edge;
  }
  const Pixel red = lamp.At(12, 17);
  EXPECT_EQ(red.a, 255);
  EXPECT_TRUE(red.r == 255 && red.g == 0 && red.b == 0);
  const Pixel glint = lamp.At(16, 13);
  EXPECT_TRUE(glint.r == 204 && glint.g == 204 && glint.b == 204 && glint.a == 255);
}

TEST(Artwork, BacklightIsAnOpaqueDiscOfOneHue) {
  const Picture light = Decode(BacklightPicture);
  EXPECT_EQ(light.Alpha(219, 219), 255);
  EXPECT_EQ(light.Alpha(219, 3), 255);
  EXPECT_EQ(light.Alpha(3, 219), 255);
  // The point (20, 20) is about 281 from the centre, well beyond the half side of 219, so it must
  // be clear although it is not at the picture's edge.
  for (auto [x, y] : {std::pair{0, 0}, {437, 0}, {0, 437}, {437, 437}, {20, 20}}) {
    EXPECT_EQ(light.Alpha(x, y), 0) << "corner " << x << "," << y;
  }
  // Bright at the upper right, half at the centre, dark at the lower left.
  const Pixel upper_right = light.At(360, 78), centre = light.At(219, 219),
              lower_left = light.At(78, 360);
  EXPECT_GT(upper_right.r, 220);
  EXPECT_NEAR(centre.r, 127, 12);
  EXPECT_LT(lower_left.r, 40);
  for (auto [x, y] : {std::pair{360, 78}, {219, 219}, {300, 200}, {219, 60}, {120, 150}}) {
    const Pixel p = light.At(x, y);
    // Red must be well above 0 before it divides. At 61, rounding green or blue by half a level
    // moves the ratio by about 0.008, inside both tolerances.
    ASSERT_GT(p.r, 60);
    // Brightness varies over the disc while the channel ratios hold: a red of 200 calls for a
    // green near 58 and a blue near 17.
    EXPECT_NEAR(double(p.g) / p.r, 0.29, 0.02) << x << "," << y;
    EXPECT_NEAR(double(p.b) / p.r, 0.085, 0.015) << x << "," << y;
  }
}

TEST(Artwork, HandPointsUpAndTurnsAboutThePictureCentre) {
  const Picture hand = Decode(HandPicture);
  // Mirror-symmetric about the vertical line between columns 218 and 219.
  int asymmetric = 0;
  for (int y = 0; y < 438; ++y) {
    // Column x pairs with 437 - x, so 218 meets 219 and 0 meets 437. Alpha may differ by up to 8.
    for (int x = 0; x < 219; ++x)
      asymmetric += std::abs(hand.Alpha(x, y) - hand.Alpha(437 - x, y)) > 8;
  }
  EXPECT_EQ(asymmetric, 0);
  // The boss: as far below the centre as to either side of it.
  auto opaque = [&](int x, int y) { return hand.Alpha(x, y) >= 128; };
  // Both walks go outwards from the centre until the alpha drops below 128. If the centre is not
  // opaque, left stays at 219 and the half width is 0, which fails.
  int left = 219, bottom = 219;
  while (left > 0 && opaque(left - 1, 218)) --left;
  while (bottom < 437 && opaque(218, bottom + 1)) ++bottom;
  // Both values count pixels from the boundary between 218 and 219: left at 202 gives 17, and
  // bottom at 235 gives 17.
  const double half_width = 219 - left, below = bottom + 1 - 219;
  EXPECT_NEAR(half_width, 17.5, 2.5);
  EXPECT_NEAR(below, half_width, 1.0);
  // Nothing below the boss; the tip near the top, the needle unbroken up to it.
  for (int y = bottom + 2; y < 438; ++y) {
    // The row at bottom + 1 is skipped, as it may hold the boss's soft edge with alpha below 128.
    for (int x = 0; x < 438; ++x) ASSERT_EQ(hand.Alpha(x, y), 0) << x << "," << y;
  }
  // Climbs while either middle column is opaque. A gap in the needle stops the climb early,
  // leaving a tip too far down to pass the limit of 18.
  int tip = 219;
  while (tip > 0 && (opaque(218, tip - 1) || opaque(219, tip - 1))) --tip;
  EXPECT_NEAR(tip, 15, 3);
  EXPECT_EQ(hand.Alpha(0, 0), 0);
}

TEST(Artwork, IconIsA48PixelRgbaPng) {
  // The header is read without the decoder, so the stored format and the decoded size are checked
  // independently.
  const PngLayout png = ReadPngLayout(assets::IconPng());
  ASSERT_TRUE(png.signature_ok);
  EXPECT_EQ(png.width, 48);
  EXPECT_EQ(png.height, 48);
  EXPECT_EQ(png.colour_type, 6);
  EXPECT_EQ(png.bit_depth, 8);
  const DecodedPicture icon = DecodePicture(assets::IconPng());
  EXPECT_EQ(icon.width, 48);
  EXPECT_EQ(icon.height, 48);
}

}  // namespace
}  // namespace vestrano
