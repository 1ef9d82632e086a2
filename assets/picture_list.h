// The seventeen built-in pictures in the order they are decoded: one line each, giving the name
// of its position, the symbol its embedded bytes get and its file in assets/. This is the one
// list of them: assets/CMakeLists.txt reads the file names from these lines, the program embeds
// and decodes the pictures in this order (embedded_assets.h), and tools/artgen writes them under
// these names.
#pragma once

// clang-format off
#define VESTRANO_PICTURE_LIST(PICTURE)                                  \
  PICTURE(FacePicture,        face_png,           "face.png")           \
  PICTURE(HandPicture,        hand_png,           "hand.png")           \
  PICTURE(LinkLampPicture,    link_lamp_png,      "link_lamp.png")      \
  PICTURE(BacklightPicture,   backlight_png,      "backlight.png")      \
  PICTURE(LinkGlowPicture,    link_glow_png,      "link_glow.png")      \
  PICTURE(IndicatorPicture,   indicator_lamp_png, "indicator_lamp.png") \
  PICTURE(Digit0Picture,      digit_0_tif,        "digit_0.tif")        \
  PICTURE(Digit1Picture,      digit_1_tif,        "digit_1.tif")        \
  PICTURE(Digit2Picture,      digit_2_tif,        "digit_2.tif")        \
  PICTURE(Digit3Picture,      digit_3_tif,        "digit_3.tif")        \
  PICTURE(Digit4Picture,      digit_4_tif,        "digit_4.tif")        \
  PICTURE(Digit5Picture,      digit_5_tif,        "digit_5.tif")        \
  PICTURE(Digit6Picture,      digit_6_tif,        "digit_6.tif")        \
  PICTURE(Digit7Picture,      digit_7_tif,        "digit_7.tif")        \
  PICTURE(Digit8Picture,      digit_8_tif,        "digit_8.tif")        \
  PICTURE(Digit9Picture,      digit_9_tif,        "digit_9.tif")        \
  PICTURE(BlankDigitPicture,  digit_blank_tif,    "digit_blank.tif")
// clang-format on
