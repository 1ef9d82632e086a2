// Decoding PNG and TIFF from memory: pictures made here with libpng and libtiff's writers, in
// the layouts the artwork uses and in the others a PNG or TIFF may come in, and broken data.
#include "display/picture_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vestrano {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small picture whose every pixel differs: red = x * 40, green = y * 50, blue = x + y,
// alpha = 255 - 30 * x.
constexpr int W = 5, H = 3;
std::uint8_t Channel(int x, int y, int c) {
  const int values[] = {x * 40, y * 50, x + y, 255 - 30 * x};
  return static_cast<std::uint8_t>(values[c]);
}

Bytes WritePng(int colour_type, int bit_depth, int channels) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, W, H, bit_depth, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int bytes_per_sample = bit_depth / 8;
  for (int y = 0; y < H; ++y) {
    Bytes row;
    for (int x = 0; x < W; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Grey pictures take the red value; 16-bit samples repeat the byte (v * 257).
        const int channel = (channels == 2 && c == 1) ? 3 : c;
        for (int b = 0; b < bytes_per_sample; ++b) row.push_back(Channel(x, y, channel));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// How a TIFF fixture carries its fourth sample.
enum class TiffAlpha { None, Straight, Premultiplied };

struct TiffFile {
  Bytes bytes;
  std::vector<std::pair<std::size_t, std::size_t>> strips;  // offset and size of each strip
};

// RGB, 8 bits, LZW without predictor, 2 rows a strip: the digit pictures' layout, smaller. With
// alpha, a fourth sample: unassociated (the colour stored straight) or associated (the colour
// stored premultiplied, as that kind of alpha means).
TiffFile WriteTiff(TiffAlpha alpha) {
  const int samples = alpha == TiffAlpha::None ? 3 : 4;
  const auto path = std::filesystem::temp_directory_path() /
                    ("vestrano_decoder_test_" + std::to_string(int(alpha)) + ".tif");
  TIFF* tiff = TIFFOpen(path.string().c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  if (alpha != TiffAlpha::None) {
    const std::uint16_t extra[] = {alpha == TiffAlpha::Straight
                                       ? std::uint16_t{EXTRASAMPLE_UNASSALPHA}
                                       : std::uint16_t{EXTRASAMPLE_ASSOCALPHA}};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  for (int y = 0; y < H; ++y) {
    Bytes row;
    for (int x = 0; x < W; ++x) {
      const int a = Channel(x, y, 3);
      for (int c = 0; c < samples; ++c) {
        const int value = Channel(x, y, c);
        const bool premultiply = alpha == TiffAlpha::Premultiplied && c < 3;
        row.push_back(static_cast<std::uint8_t>(premultiply ? (value * a + 127) / 255 : value));
      }
    }
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
  TiffFile file;
  tiff = TIFFOpen(path.string().c_str(), "r");
  for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
    const std::uint64_t* offsets = nullptr;
    const std::uint64_t* sizes = nullptr;
    TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
    TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    file.strips.emplace_back(offsets[strip], sizes[strip]);
  }
  TIFFClose(tiff);
  {
    std::ifstream in(path, std::ios::binary);  // closed before the removal, which Windows refuses
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(path);
  return file;
}

// Every channel within `tolerance` of the fixture's straight values.
void ExpectPixels(const DecodedPicture& picture, bool grey, bool has_alpha, int tolerance = 0) {
  ASSERT_EQ(picture.width, W);
  ASSERT_EQ(picture.height, H);
  ASSERT_EQ(picture.rgba.size(), std::size_t{W * H * 4});
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const std::uint8_t* p = &picture.rgba[(y * W + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const int expected = grey ? Channel(x, y, 0) : Channel(x, y, c);
        EXPECT_NEAR(p[c], expected, tolerance) << "x " << x << " y " << y << " channel " << c;
      }
      EXPECT_EQ(p[3], has_alpha ? Channel(x, y, 3) : 255) << "x " << x << " y " << y;
    }
  }
}

TEST(DecodePicture, PngInEveryLayoutComesOutAs8BitRgba) {
  const struct {
    const char* name;
    int colour_type, bit_depth, channels;
    bool grey, alpha;
  } cases[] = {
      {"RGBA 8 (the artwork's layout)", PNG_COLOR_TYPE_RGBA, 8, 4, false, true},
      {"RGB 8", PNG_COLOR_TYPE_RGB, 8, 3, false, false},
      {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, 4, false, true},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 1, true, false},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPixels(DecodePicture(WritePng(c.colour_type, c.bit_depth, c.channels)), c.grey, c.alpha);
  }
}

TEST(DecodePicture, TiffRgbGetsOpaqueAlphaAndTopRowFirst) {
  ExpectPixels(DecodePicture(WriteTiff(TiffAlpha::None).bytes), false, false);
}

TEST(DecodePicture, TiffWithAlphaComesOutStraight) {
  // The fixture's alpha runs from 255 down to 135. Premultiplied colour divided back is exact
  // only to the rounding of what was stored.
  const struct {
    const char* name;
    TiffAlpha alpha;
    int tolerance;
  } cases[] = {
      {"unassociated alpha, as stored", TiffAlpha::Straight, 0},
      {"associated alpha, divided out", TiffAlpha::Premultiplied, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPixels(DecodePicture(WriteTiff(c.alpha).bytes), false, true, c.tolerance);
  }
}

TEST(DecodePicture, TiffWithADamagedStripGivesAnEmptyPicture) {
  const TiffFile tiff = WriteTiff(TiffAlpha::None);
  ASSERT_EQ(tiff.strips.size(), 2u);
  ASSERT_FALSE(DecodePicture(tiff.bytes).Empty());
  const auto [offset, size] = tiff.strips[1];
  ASSERT_LE(offset + size, tiff.bytes.size());

  Bytes all_ones = tiff.bytes;
  std::fill_n(all_ones.begin() + long(offset), size, std::uint8_t{0xFF});
  Bytes scrambled = tiff.bytes;
  for (std::size_t i = 0; i < size; ++i)
    scrambled[offset + i] = static_cast<std::uint8_t>(i * 37 + 11);

  const struct {
    const char* name;
    const Bytes& data;
  } cases[] = {
      {"second strip filled with 0xFF", all_ones},
      {"second strip scrambled", scrambled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(DecodePicture(c.data).Empty());
  }
}

TEST(DecodePicture, BrokenDataGivesAnEmptyPicture) {
  const Bytes png = WritePng(PNG_COLOR_TYPE_RGBA, 8, 4);
  const Bytes tiff = WriteTiff(TiffAlpha::None).bytes;
  Bytes png_bad_crc = png;
  png_bad_crc[20] ^= 0xFF;  // inside IHDR
  Bytes tiff_bad_offset = tiff;
  tiff_bad_offset[4] = 0xFF;  // first directory far beyond the end
  tiff_bad_offset[5] = 0xFF;
  Bytes garbage(300);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7);

  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
      {"PNG cut in its pixel data", Bytes(png.begin(), png.end() - 30)},
      {"PNG header corrupted", png_bad_crc},
      {"TIFF header only", Bytes(tiff.begin(), tiff.begin() + 8)},
      {"TIFF cut short", Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2)},
      {"TIFF directory out of range", tiff_bad_offset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedPicture picture = DecodePicture(c.data);
    EXPECT_TRUE(picture.Empty());
  }
}

}  // namespace
}  // namespace vestrano
