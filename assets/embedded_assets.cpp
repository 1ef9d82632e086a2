// The artwork's bytes, compiled in from the arrays that embed_file.cmake generates.
#include "assets/embedded_assets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vestrano::assets {
namespace embedded {

// For face_png this declares face_png and face_png_size. The extern is needed because a
// namespace-scope const would otherwise be private to this file and never link to the generated
// arrays.
#define VESTRANO_DECLARE_ASSET(symbol) \
  extern const std::uint8_t symbol[];  \
  extern const std::size_t symbol##_size;

#define VESTRANO_DECLARE_PICTURE(name, symbol, file) VESTRANO_DECLARE_ASSET(symbol)
VESTRANO_PICTURE_LIST(VESTRANO_DECLARE_PICTURE)
#undef VESTRANO_DECLARE_PICTURE
VESTRANO_DECLARE_ASSET(icon_48_png)

#undef VESTRANO_DECLARE_ASSET

}  // namespace embedded

namespace {

struct Blob {
  const std::uint8_t* data;
  // A pointer, since the length is defined elsewhere and its value is no constant expression here;
  // its address is, which lets kPictures be constexpr.
  const std::size_t* size;

  std::span<const std::uint8_t> Span() const { return {data, *size}; }
};

// Built from the same list as PictureIndex, so each entry's position equals its enum value.
constexpr std::array<Blob, PictureCount> kPictures{{
#define VESTRANO_PICTURE_BLOB(name, symbol, file) {embedded::symbol, &embedded::symbol##_size},
    VESTRANO_PICTURE_LIST(VESTRANO_PICTURE_BLOB)
#undef VESTRANO_PICTURE_BLOB
}};

}  // namespace

std::span<const std::uint8_t> Picture(int index) {
  // Tested while still signed: the cast below would turn -1 into a huge index. Index 16 is the
  // last accepted.
  if (index < 0 || index >= PictureCount) return {};
  return kPictures[static_cast<std::size_t>(index)].Span();
}

std::span<const std::uint8_t> IconPng() {
  return {embedded::icon_48_png, embedded::icon_48_png_size};
}

}  // namespace vestrano::assets
