// Picture decoding from memory with libpng and libtiff.
//
// Both libraries are driven through in-memory readers so that no picture file is ever touched.
// libpng reports errors by longjmp; everything that owns memory across the setjmp point lives
// outside the function that calls setjmp, so a jump never skips a destructor. libtiff's error
// and warning handlers are set per client (TIFFOpenOptions), so nothing is printed and no
// global handler is changed. Both decoders give straight alpha; libtiff's RGBA reader would
// premultiply unassociated alpha, so its table for that is made the identity.
#include "display/picture_decoder.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vestrano {
namespace {

// Larger pictures than this are refused: the artwork is at most 438 x 438, and a corrupt header
// must not make us allocate gigabytes.
constexpr std::uint32_t MaxSide = 8192;

bool IsPng(std::span<const std::uint8_t> file) {
  return file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
}

bool IsTiff(std::span<const std::uint8_t> file) {
  if (file.size() < 8) return false;
  const std::uint8_t little[] = {'I', 'I', 42, 0};
  const std::uint8_t big[] = {'M', 'M', 0, 42};
  return std::memcmp(file.data(), little, 4) == 0 || std::memcmp(file.data(), big, 4) == 0;
}

// ---- PNG ---------------------------------------------------------------------------------

struct PngSource {
  std::span<const std::uint8_t> file;
  std::size_t offset = 0;
};

void PngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->file.size() - source->offset) png_error(png, "truncated");
  std::memcpy(out, source->file.data() + source->offset, length);
  source->offset += length;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Owns libpng's read state; destroyed after any longjmp has landed.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
};

// Reads the header and sets the transformations that turn any PNG into 8-bit RGBA. Contains
// the setjmp, and nothing with a destructor lives in its frame.
bool PngReadHeader(PngReader& reader, PngSource& source, png_uint_32& width, png_uint_32& height) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, PngRead);
  png_read_info(png, info);
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return false;
  if (bit_depth == 16) png_set_strip_16(png);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (!(colour_type & PNG_COLOR_MASK_ALPHA)) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == std::size_t{width} * 4;
}

bool PngReadRows(PngReader& reader, png_bytep* rows) {
  if (setjmp(png_jmpbuf(reader.png))) return false;
  png_read_image(reader.png, rows);
  png_read_end(reader.png, nullptr);
  return true;
}

DecodedPicture DecodePng(std::span<const std::uint8_t> file) {
  PngReader reader;
  if (!reader.png || !reader.info) return {};
  PngSource source{file};
  png_uint_32 width = 0, height = 0;
  if (!PngReadHeader(reader, source, width, height)) return {};
  DecodedPicture picture;
  picture.rgba.resize(std::size_t{width} * height * 4);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = &picture.rgba[std::size_t{y} * width * 4];
  if (!PngReadRows(reader, rows.data())) return {};
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  return picture;
}

// ---- TIFF --------------------------------------------------------------------------------

struct TiffSource {
  std::span<const std::uint8_t> file;
  toff_t offset = 0;
};

tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t size) {
  auto* source = static_cast<TiffSource*>(handle);
  if (size <= 0 || source->offset >= source->file.size()) return 0;
  const auto count =
      std::min<toff_t>(static_cast<toff_t>(size), source->file.size() - source->offset);
  std::memcpy(out, source->file.data() + source->offset, count);
  source->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->offset;
  if (whence == SEEK_END) base = source->file.size();
  // Offsets arrive unsigned; a negative relative seek wraps, which the sum undoes.
  source->offset = base + offset;
  return source->offset;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->file.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Any error libtiff reports, also one it reads past, makes the picture undecodable: a damaged
// strip must not come out as a scrambled but complete picture.
int TiffErrorSeen(TIFF*, void* failed, const char*, const char*, va_list) {
  *static_cast<bool*>(failed) = true;
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// libtiff's RGBA image reader, started; ended when this goes.
class TiffRgbaReader {
 public:
  explicit TiffRgbaReader(TIFF* tiff) {
    char message[1024] = {};
    constexpr int StopOnError = 1;
    started_ =
        TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&image_, tiff, StopOnError, message);
  }
  ~TiffRgbaReader() {
    if (started_) TIFFRGBAImageEnd(&image_);
  }
  TiffRgbaReader(const TiffRgbaReader&) = delete;
  TiffRgbaReader& operator=(const TiffRgbaReader&) = delete;

  // Top row first, packed ABGR. The colour comes out as stored: for unassociated (straight)
  // alpha the reader's premultiplying table is made the identity, for associated alpha the
  // colour is still premultiplied (see Unpremultiply).
  bool Read(std::uint32_t width, std::uint32_t height, std::uint32_t* pixels) {
    if (!started_) return false;
    image_.req_orientation = ORIENTATION_TOPLEFT;
    if (image_.alpha == EXTRASAMPLE_UNASSALPHA && image_.UaToAa) {
      for (int alpha = 0; alpha < 256; ++alpha)
        for (int value = 0; value < 256; ++value)
          image_.UaToAa[alpha * 256 + value] = static_cast<std::uint8_t>(value);
    }
    return TIFFRGBAImageGet(&image_, pixels, width, height) != 0;
  }

  bool AssociatedAlpha() const { return started_ && image_.alpha == EXTRASAMPLE_ASSOCALPHA; }

 private:
  TIFFRGBAImage image_{};
  bool started_ = false;
};

// Straight colour from premultiplied colour, rounded to nearest; a clear pixel keeps black.
std::uint8_t Unpremultiply(std::uint32_t value, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha));
}

DecodedPicture DecodeTiff(std::span<const std::uint8_t> file) {
  bool failed = false;
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return {};
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffErrorSeen, &failed);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffQuiet, nullptr);
  TiffSource source{file};
  // "m": never memory-map (the client has no mapping); the data is already in memory.
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &source, TiffRead,
                                                           TiffWrite, TiffSeek, TiffClose, TiffSize,
                                                           TiffMap, TiffUnmap, options.get()));
  if (!tiff) return {};
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
    return {};
  if (width == 0 || height == 0 || width > MaxSide || height > MaxSide) return {};
  std::vector<std::uint32_t> pixels(std::size_t{width} * height);
  TiffRgbaReader reader(tiff.get());
  if (!reader.Read(width, height, pixels.data()) || failed) return {};
  const bool premultiplied = reader.AssociatedAlpha();
  DecodedPicture picture;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgba.resize(pixels.size() * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t p = pixels[i];  // ABGR packed: red in the lowest byte
    const std::uint32_t alpha = TIFFGetA(p);
    const std::uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
    for (int c = 0; c < 3; ++c)
      picture.rgba[i * 4 + c] =
          premultiplied ? Unpremultiply(rgb[c], alpha) : static_cast<std::uint8_t>(rgb[c]);
    picture.rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
  }
  return picture;
}

}  // namespace

DecodedPicture DecodePicture(std::span<const std::uint8_t> file) {
  if (IsPng(file)) return DecodePng(file);
  if (IsTiff(file)) return DecodeTiff(file);
  return {};
}

}  // namespace vestrano
