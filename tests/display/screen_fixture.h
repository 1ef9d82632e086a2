// Real frames under an X display: a clock window with its SDL drawing surface, small pictures
// made in the test, and read-back of the pixels drawn.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>

#include "app/window.h"
#include "display/sprite_layer_sdl.h"

namespace vestrano::testing_screen {

struct Pixel {
  int r = 0, g = 0, b = 0, a = 0;
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline Pixel At(const DecodedPicture& picture, int x, int y) {
  const std::uint8_t* p = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// True when every colour channel is within `tolerance` of the expected one.
inline ::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected,
                                       int tolerance = 2) {
  auto off = [&](int a, int e) { return a - e > tolerance || e - a > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b))
    return ::testing::AssertionFailure() << "got " << actual << ", expected " << expected;
  return ::testing::AssertionSuccess();
}

// A picture of one colour; Paint then changes rectangles of it.
inline DecodedPicture Solid(int width, int height, Pixel colour) {
  DecodedPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgba.resize(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    picture.rgba[i + 0] = static_cast<std::uint8_t>(colour.r);
    picture.rgba[i + 1] = static_cast<std::uint8_t>(colour.g);
    picture.rgba[i + 2] = static_cast<std::uint8_t>(colour.b);
    picture.rgba[i + 3] = static_cast<std::uint8_t>(colour.a);
  }
  return picture;
}

// Paints x0..x1, y0..y1 (edges included).
inline void Paint(DecodedPicture& picture, int x0, int y0, int x1, int y1, Pixel colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      std::uint8_t* p = &picture.rgba[(std::size_t(y) * picture.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(colour.r);
      p[1] = static_cast<std::uint8_t>(colour.g);
      p[2] = static_cast<std::uint8_t>(colour.b);
      p[3] = static_cast<std::uint8_t>(colour.a);
    }
}

// Captures the back buffer just before each presentation. With `keep_frames` false it hides
// the adapter's kept frame, so that every frame is drawn in full on the back buffer.
class CapturingLayer final : public SpriteLayer {
 public:
  explicit CapturingLayer(SdlSpriteLayer& inner, bool keep_frames = true)
      : inner_(inner), keep_frames_(keep_frames) {}
  SourceSprite CreateSource(DecodedPicture p) override { return inner_.CreateSource(std::move(p)); }
  void SetFiltering(TextureFilter f) override { inner_.SetFiltering(f); }
  void Clear(Rgb c) override { inner_.Clear(c); }
  void BeginSprites() override { inner_.BeginSprites(); }
  void EndSprites() override { inner_.EndSprites(); }
  void SetBlendMode(BlendMode m) override { inner_.SetBlendMode(m); }
  void Draw(const WorkingSprite& s, int x, int y, std::uint8_t i) override {
    inner_.Draw(s, x, y, i);
  }
  void Present() override {
    presented = inner_.ReadPixels();
    inner_.Present();
  }
  bool TakeRepaintRequest() override { return inner_.TakeRepaintRequest(); }
  std::uint64_t BeginKeptFrame() override {
    const std::uint64_t stamp = keep_frames_ ? inner_.BeginKeptFrame() : 0;
    if (stamp != 0) ++kept_frames_begun;
    return stamp;
  }
  void EndKeptFrame() override {
    if (keep_frames_) inner_.EndKeptFrame();
  }
  bool ShowKeptFrame(std::uint64_t stamp) override {
    const bool shown = keep_frames_ && inner_.ShowKeptFrame(stamp);
    if (shown) ++kept_frames_shown;
    return shown;
  }
  DecodedPicture presented;
  // How often the kept frame was drawn into (a stamp handed out) and copied to the back buffer.
  int kept_frames_begun = 0;
  int kept_frames_shown = 0;

 private:
  SdlSpriteLayer& inner_;
  bool keep_frames_;
};

// One clock window with its drawing surface per test.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(video_.Ready()) << "SDL video did not start; is DISPLAY set?";
    window_ = OpenWindow({PositionUnset, PositionUnset}, "Vestrano screen test");
    ASSERT_TRUE(window_);
    layer_ = dynamic_cast<SdlSpriteLayer*>(window_->OpenSurface());
    ASSERT_NE(layer_, nullptr);
  }

  void TearDown() override { window_.reset(); }

  SdlVideo video_;
  std::unique_ptr<Window> window_;
  SdlSpriteLayer* layer_ = nullptr;
};

}  // namespace vestrano::testing_screen
