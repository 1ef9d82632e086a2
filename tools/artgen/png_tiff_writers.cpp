/*
 * Stores a picture as an RGBA PNG through libpng or an RGB TIFF through libtiff. Both writers open
 * the file, describe the format and then send the rows from top to bottom. Small owners release
 * the file and library handles on return and on an exception alike.
 */
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "writers.h"

namespace artgen {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Frees both structs on every exit, also when creating info failed and it is still null.
struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteState() { png_destroy_write_struct(&png, &info); }
};

// TIFFClose also writes out what libtiff still buffers, so the file is complete only once its
// owner is gone.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

void WritePng(const Image& image, const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot write " + path);
  PngWriteState state;
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!state.png) throw std::runtime_error("libpng: no write struct");
  state.info = png_create_info_struct(state.png);
  if (!state.info) throw std::runtime_error("libpng: no info struct");
  // libpng reports an error by jumping back here, where it becomes an exception. Create no object
  // with a destructor between here and the last libpng call, as the jump would skip it.
  if (setjmp(png_jmpbuf(state.png))) throw std::runtime_error("libpng failed on " + path);

  png_init_io(state.png, file.get());
  png_set_compression_level(state.png, 9);
  png_set_IHDR(state.png, state.info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  for (int y = 0; y < image.height; ++y) {
    // Rgba is four packed bytes in R, G, B, A order, exactly a PNG RGBA row.
    auto* row = reinterpret_cast<png_const_bytep>(&image.pixels[std::size_t(y) * image.width]);
    png_write_row(state.png, row);
  }
  png_write_end(state.png, nullptr);
}

void WriteTiff(const Image& image, const std::string& path) {
  // "l" forces little-endian whatever the host is.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "wl"));
  if (!tiff) throw std::runtime_error("cannot write " + path);
  TIFF* t = tiff.get();
  // The layout tags must be set before the first scanline, which is encoded by them.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
  // A picture of 20 rows gets strips of 8, 8 and 4.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 72.0f);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 72.0f);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

  // One buffer serves all rows; pixel 2 fills bytes 6 to 8.
  std::vector<std::uint8_t> row(std::size_t(image.width) * 3);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba& p = image.At(x, y);
      row[std::size_t(x) * 3 + 0] = p.r;
      row[std::size_t(x) * 3 + 1] = p.g;
      row[std::size_t(x) * 3 + 2] = p.b;
    }
    if (TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) < 0) {
      throw std::runtime_error("libtiff failed on " + path);
    }
  }
}

}  // namespace artgen
