// Windows icon writer with a median-cut quantiser. Everything is ordered by value, so the same
// pictures always give the same palette and the same bytes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include "writers.h"

namespace artgen {
namespace {

// The most colours an 8-bit index can address; Nearest relies on it when it narrows an index to
// one byte.
constexpr int kPaletteSize = 256;

struct Colour {
  std::array<int, 3> c{};  // r, g, b
  long count = 0;
};

using Box = std::vector<Colour>;

// Ties go to the earlier channel because the comparison is strict, so equal spreads in red and
// blue pick red. The box must not be empty, or the range comes out negative.
int LongestAxis(const Box& box, int* range) {
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  for (const Colour& colour : box) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], colour.c[i]);
      hi[i] = std::max(hi[i], colour.c[i]);
    }
  }
  int axis = 0;
  for (int i = 1; i < 3; ++i) {
    if (hi[i] - lo[i] > hi[axis] - lo[axis]) axis = i;
  }
  *range = hi[axis] - lo[axis];
  return axis;
}

// Alpha is ignored. Each distinct colour enters the first box once with its pixel count, in the
// map's sorted order, so the order of pixels in the image has no influence on the palette. The
// image needs at least one pixel, since the averages divide by the count.
std::vector<Rgba> MedianCut(const Image& image) {
  std::map<std::array<int, 3>, long> histogram;
  for (const Rgba& p : image.pixels) ++histogram[{p.r, p.g, p.b}];
  std::vector<Box> boxes(1);
  for (const auto& [c, count] : histogram) boxes[0].push_back({c, count});

  while (static_cast<int>(boxes.size()) < kPaletteSize) {
    // Split the box with the widest spread of colour, weighted by how many pixels it holds.
    int best = -1;
    long best_score = 0;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
      if (boxes[i].size() < 2) continue;
      int range = 0;
      LongestAxis(boxes[i], &range);
      long pixels = 0;
      for (const Colour& colour : boxes[i]) pixels += colour.count;
      const long score = static_cast<long>(range) * pixels;
      if (score > best_score) best = i, best_score = score;
    }
    // Colours in a box are distinct, so any box of two or more scores above zero. No candidate
    // therefore means that every box holds a single colour and the image has fewer than 256 of
    // them.
    if (best < 0) break;
    Box& box = boxes[best];
    int range = 0;
    const int axis = LongestAxis(box, &range);
    // Comparing the whole colour after the chosen channel leaves no ties, so the unstable
    // std::sort still gives one fixed order.
    std::sort(box.begin(), box.end(), [axis](const Colour& a, const Colour& b) {
      return std::tie(a.c[axis], a.c) < std::tie(b.c[axis], b.c);
    });
    long total = 0;
    for (const Colour& colour : box) total += colour.count;
    long seen = 0;
    // The cut falls just after the colour that brings the running count to half. Counts 5, 1, 1, 1
    // stop at cut = 1, as 5 x 2 >= 8. Counts 1, 1, 1, 5 run to cut = 4, which the clamp below
    // brings back to 3 so that the upper box is not empty.
    std::size_t cut = 1;
    for (; cut < box.size(); ++cut) {
      seen += box[cut - 1].count;
      if (seen * 2 >= total) break;
    }
    cut = std::min(cut, box.size() - 1);
    // Copy the tail before shrinking the box, and push last: push_back may move the vector's
    // storage and leave the reference box dangling.
    Box upper(box.begin() + static_cast<long>(cut), box.end());
    box.resize(cut);
    boxes.push_back(std::move(upper));
  }

  std::vector<Rgba> palette;
  for (const Box& box : boxes) {
    // The mean is weighted by pixels: a channel value of 10 on three pixels and 20 on one averages
    // 12.5.
    double sum[3] = {0, 0, 0};
    long pixels = 0;
    for (const Colour& colour : box) {
      for (int i = 0; i < 3; ++i) sum[i] += double(colour.c[i]) * colour.count;
      pixels += colour.count;
    }
    palette.push_back(
        {ClampByte(sum[0] / pixels), ClampByte(sum[1] / pixels), ClampByte(sum[2] / pixels), 255});
  }
  // The header announces 256 entries whatever the picture holds, so a short palette is padded with
  // black.
  palette.resize(kPaletteSize, Rgba{0, 0, 0, 255});
  return palette;
}

// Smallest squared distance in RGB wins, and the lowest index wins a tie. The palette must have
// all 256 entries.
std::uint8_t Nearest(const std::vector<Rgba>& palette, const Rgba& p) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < kPaletteSize; ++i) {
    const long dr = p.r - palette[i].r, dg = p.g - palette[i].g, db = p.b - palette[i].b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  return static_cast<std::uint8_t>(best);
}

// Low byte first, as the icon format requires; bits above the sixteenth are dropped.
void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(value & 0xff);
  out.push_back((value >> 8) & 0xff);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// BITMAPINFOHEADER, palette, colour indices and AND mask, rows bottom-up as Windows wants.
std::vector<std::uint8_t> PalettisedBmp(const Image& image) {
  const std::vector<Rgba> palette = MedianCut(image);
  // Rows of both bitmaps are padded to a multiple of four bytes. A width of 33 gives 36 index
  // bytes, and 5 mask bytes padded to 8.
  const int index_stride = (image.width + 3) / 4 * 4;
  const int mask_stride = ((image.width + 7) / 8 + 3) / 4 * 4;
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width));
  Put32(out, static_cast<std::uint32_t>(image.height * 2));  // colour rows and mask rows
  Put16(out, 1);                                             // planes
  Put16(out, 8);                                             // bits a pixel
  Put32(out, 0);                                             // BI_RGB
  Put32(out, static_cast<std::uint32_t>((index_stride + mask_stride) * image.height));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, kPaletteSize);
  Put32(out, 0);
  for (const Rgba& entry : palette) {
    out.insert(out.end(), {entry.b, entry.g, entry.r, 0});
  }
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < index_stride; ++x) {
      out.push_back(x < image.width ? Nearest(palette, image.At(x, y)) : 0);
    }
  }
  out.insert(out.end(), std::size_t(mask_stride) * image.height, 0);  // every pixel opaque
  return out;
}

}  // namespace

// The file is a 6-byte header, one 16-byte entry per image, then the bitmaps in the same order.
// The bitmaps are built first because each entry records its bitmap's size and offset; with two
// images the first starts at 6 + 32 = 38.
void WriteIco(const std::vector<Image>& images, const std::string& path) {
  std::vector<std::vector<std::uint8_t>> bitmaps;
  for (const Image& image : images) {
    // Each side has only one byte in the directory, where 0 stands for 256; a width of 257 would
    // be stored as 1.
    if (image.width > 256 || image.height > 256) throw std::runtime_error("icon too large");
    bitmaps.push_back(PalettisedBmp(image));
  }
  std::vector<std::uint8_t> out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // icon
  Put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<std::uint8_t>(images[i].width & 0xff));  // 256 is stored as 0
    out.push_back(static_cast<std::uint8_t>(images[i].height & 0xff));
    out.push_back(0);  // 0: 256 colours
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, 8);  // bits a pixel
    Put32(out, static_cast<std::uint32_t>(bitmaps[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(bitmaps[i].size());
  }
  for (const auto& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // One test covers a failed open as well as a failed write, since the stream keeps its error
  // state.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace artgen
