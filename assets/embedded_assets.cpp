// The artwork's bytes, compiled in from the arrays that embed_file.cmake generates.
#include "assets/embedded_assets.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vestrano::assets {
namespace embedded {

#define VESTRANO_DECLARE_ASSET(symbol) \
  extern const std::uint8_t symbol[];  \
  extern const std::size_t symbol##_size;

VESTRANO_DECLARE_ASSET(face_png)
VESTRANO_DECLARE_ASSET(hand_png)
VESTRANO_DECLARE_ASSET(link_lamp_png)
VESTRANO_DECLARE_ASSET(backlight_png)
VESTRANO_DECLARE_ASSET(link_glow_png)
VESTRANO_DECLARE_ASSET(indicator_lamp_png)
VESTRANO_DECLARE_ASSET(digit_0_tif)
VESTRANO_DECLARE_ASSET(digit_1_tif)
VESTRANO_DECLARE_ASSET(digit_2_tif)
VESTRANO_DECLARE_ASSET(digit_3_tif)
VESTRANO_DECLARE_ASSET(digit_4_tif)
VESTRANO_DECLARE_ASSET(digit_5_tif)
VESTRANO_DECLARE_ASSET(digit_6_tif)
VESTRANO_DECLARE_ASSET(digit_7_tif)
VESTRANO_DECLARE_ASSET(digit_8_tif)
VESTRANO_DECLARE_ASSET(digit_9_tif)
VESTRANO_DECLARE_ASSET(digit_blank_tif)
VESTRANO_DECLARE_ASSET(icon_48_png)

#undef VESTRANO_DECLARE_ASSET

}  // namespace embedded

namespace {

struct Blob {
  const std::uint8_t* data;
  const std::size_t* size;

  std::span<const std::uint8_t> Span() const { return {data, *size}; }
};

// Decoding order: face, hand, link lamp, backlight, link glow, indicator lamp, digits 0 to 9,
// blank digit.
constexpr std::array<Blob, PictureCount> kPictures{{
    {embedded::face_png, &embedded::face_png_size},
    {embedded::hand_png, &embedded::hand_png_size},
    {embedded::link_lamp_png, &embedded::link_lamp_png_size},
    {embedded::backlight_png, &embedded::backlight_png_size},
    {embedded::link_glow_png, &embedded::link_glow_png_size},
    {embedded::indicator_lamp_png, &embedded::indicator_lamp_png_size},
    {embedded::digit_0_tif, &embedded::digit_0_tif_size},
    {embedded::digit_1_tif, &embedded::digit_1_tif_size},
    {embedded::digit_2_tif, &embedded::digit_2_tif_size},
    {embedded::digit_3_tif, &embedded::digit_3_tif_size},
    {embedded::digit_4_tif, &embedded::digit_4_tif_size},
    {embedded::digit_5_tif, &embedded::digit_5_tif_size},
    {embedded::digit_6_tif, &embedded::digit_6_tif_size},
    {embedded::digit_7_tif, &embedded::digit_7_tif_size},
    {embedded::digit_8_tif, &embedded::digit_8_tif_size},
    {embedded::digit_9_tif, &embedded::digit_9_tif_size},
    {embedded::digit_blank_tif, &embedded::digit_blank_tif_size},
}};

}  // namespace

std::span<const std::uint8_t> Picture(int index) {
  if (index < 0 || index >= PictureCount) return {};
  return kPictures[static_cast<std::size_t>(index)].Span();
}

std::span<const std::uint8_t> IconPng() {
  return {embedded::icon_48_png, embedded::icon_48_png_size};
}

}  // namespace vestrano::assets
