// The instrument at any side of the window: the frame the clock shows in a window of side s,
// read back, against the 438-pixel frame of the same state scaled by a reference scaler written
// here. Reduced, the reference is area averaging (every pixel of the 438 frame counted with the
// share of it that falls in each window pixel), the cleanest reduction there is: no pixel of the
// dial is skipped, so digits, ticks and hand keep their weight without aliasing. Enlarged, it is
// bilinear interpolation between pixel centres: the 438 frame holds no detail beyond its pixels
// to bring out, and bilinear adds none of the ringing a sharper kernel (bicubic, Lanczos) puts
// around the white figures on the near-black dial. At 438 the frame is the very one the clock
// has always shown. With OpenGL a stand-in library also makes the driver refuse the kept frame,
// so that the frames drawn straight on the back buffer show the whole instrument at the side too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/gauge_state.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "tests/display/screen_fixture.h"
#include "tests/support/fixed_local_time.h"
#if !defined(_WIN32)
#include "tests/display/refusing_gl.h"
#endif

namespace vestrano::testing_screen {
namespace {

// The three colour channels of a frame as numbers, for the reference scalers.
struct Channels {
  int width = 0, height = 0;
  std::vector<double> values;  // r, g, b per pixel, rows top to bottom
  double& At(int x, int y, int c) { return values[(std::size_t(y) * width + x) * 3 + c]; }
  double At(int x, int y, int c) const { return values[(std::size_t(y) * width + x) * 3 + c]; }
};

Channels ChannelsOf(const DecodedPicture& picture) {
  Channels out{picture.width, picture.height, {}};
  out.values.resize(std::size_t(picture.width) * picture.height * 3);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Pixel p = testing_screen::At(picture, x, y);
      out.At(x, y, 0) = p.r, out.At(x, y, 1) = p.g, out.At(x, y, 2) = p.b;
    }
  return out;
}

// Per output pixel along one axis, the share of each input pixel it covers: input pixel i spans
// [i, i + 1), output pixel o spans [o, o + 1) x (in / out) in input pixels.
std::vector<std::vector<std::pair<int, double>>> AreaWeights(int in, int out) {
  std::vector<std::vector<std::pair<int, double>>> weights(out);
  const double ratio = double(in) / out;
  for (int o = 0; o < out; ++o) {
    const double begin = o * ratio, end = (o + 1) * ratio;
    for (int i = int(begin); i < in && i < end; ++i) {
      const double share = std::min<double>(end, i + 1) - std::max<double>(begin, i);
      if (share > 0) weights[o].push_back({i, share / ratio});
    }
  }
  return weights;
}

// Per output pixel along one axis, the two input pixels around its centre and their weights.
std::vector<std::vector<std::pair<int, double>>> BilinearWeights(int in, int out) {
  std::vector<std::vector<std::pair<int, double>>> weights(out);
  for (int o = 0; o < out; ++o) {
    const double u = std::clamp((o + 0.5) * in / out - 0.5, 0.0, in - 1.0);
    const int i = std::min(int(u), in - 2);
    weights[o] = {{i, 1.0 - (u - i)}, {i + 1, u - i}};
  }
  return weights;
}

// The frame scaled to side x side, one axis after the other.
Channels Scaled(const Channels& in, int side) {
  const auto weights =
      side < in.width ? AreaWeights(in.width, side) : BilinearWeights(in.width, side);
  Channels rows{side, in.height, std::vector<double>(std::size_t(side) * in.height * 3)};
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < 3; ++c)
        for (const auto& [i, w] : weights[x]) rows.At(x, y, c) += w * in.At(i, y, c);
  Channels out{side, side, std::vector<double>(std::size_t(side) * side * 3)};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < 3; ++c)
        for (const auto& [i, w] : weights[y]) out.At(x, y, c) += w * rows.At(x, i, c);
  return out;
}

// Peak signal-to-noise ratio of the shown frame against the reference, dB (infinite when
// identical).
double Psnr(const Channels& shown, const Channels& reference) {
  double squares = 0;
  for (std::size_t i = 0; i < reference.values.size(); ++i) {
    const double d = shown.values[i] - std::round(reference.values[i]);
    squares += d * d;
  }
  const double mean = squares / double(reference.values.size());
  return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

// States that between them show every layer: the first everything at once (lamps, backlight,
// link lamp, the hand between ticks of the dial), the second the plain dial in date mode.
struct Scene {
  const char* name;
  std::function<void(GaugeState&)> set;
};
const Scene Scenes[] = {
    {"every layer",
     [](GaugeState& s) {
       s.ChronoLamp.Set(LampLit);
       s.EtLamp.Set(LampLit);
       s.ChronoAngle.Set(132);
       s.ChronoMinutes.Set(47);
       s.EtMinutes.Set(1234);
       s.LightsWord.Set(PanelLightsBit);
       s.BacklightSwitch.Set(1);
       s.LinkFlag.Set(0);
     }},
    {"plain dial, date",
     [](GaugeState& s) {
       s.LinkFlag.Set(1);
       s.ChronoLamp.Set(LampDark);
       s.EtLamp.Set(LampDark);
       s.ChronoAngle.Set(0);
       s.DisplayMode.Set(ModeDate);
     }},
};

// The clock's own artwork composed in a window of the side under test and in a 438-pixel
// reference window, both through their kept frames as the clock draws.
class ScaledFrameScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(video_.Ready()) << "SDL video did not start"; }
  void TearDown() override {
    clock_.reset();
    reference_.reset();
  }

  struct Drawn {
    std::unique_ptr<Window> window;
    std::unique_ptr<CapturingLayer> layer;
    Artwork art;
    Readouts readouts;
    std::unique_ptr<FrameParts> parts;
  };

  std::unique_ptr<Drawn> Open(int side) {
    auto drawn = std::make_unique<Drawn>();
    drawn->window = OpenWindow({PositionUnset, PositionUnset}, "Vestrano scaled", {side, true});
    if (!drawn->window) return nullptr;
    auto* sdl = dynamic_cast<SdlSpriteLayer*>(drawn->window->OpenSurface());
    if (!sdl) return nullptr;
    drawn->layer = std::make_unique<CapturingLayer>(*sdl);
    drawn->art = LoadArtwork(*drawn->layer);
    LayOutReadouts(drawn->readouts);
    drawn->parts =
        std::make_unique<FrameParts>(FrameParts{*drawn->layer, drawn->art, drawn->readouts, time_});
    return drawn;
  }

  void OpenBoth(int side) {
    clock_ = Open(side);
    reference_ = Open(InstrumentSide);
    ASSERT_TRUE(clock_ && reference_);
  }

  // Two passes, so that the second shows the kept frame drawn by the first.
  const DecodedPicture& Show(Drawn& drawn) {
    for (int pass = 0; pass < 2; ++pass) {
      ComposeFrame(state_, *drawn.parts);
      while (drawn.window->NextEvent() != EventNone) {
      }
    }
    return drawn.layer->presented;
  }

  // The clock's frame of the current state against the 438 frame scaled to its side.
  ::testing::AssertionResult ShowsTheReference(int side, double least_psnr) {
    const DecodedPicture& shown = Show(*clock_);
    const DecodedPicture& full = Show(*reference_);
    if (shown.width != side || shown.height != side)
      return ::testing::AssertionFailure()
             << "a frame of " << shown.width << " x " << shown.height << " in a window of " << side;
    const double psnr = side == InstrumentSide
                            ? Psnr(ChannelsOf(shown), ChannelsOf(full))
                            : Psnr(ChannelsOf(shown), Scaled(ChannelsOf(full), side));
    if (psnr < least_psnr)
      return ::testing::AssertionFailure() << "PSNR " << psnr << " dB, less than " << least_psnr;
    return ::testing::AssertionSuccess() << "PSNR " << psnr << " dB";
  }

  SdlVideo video_;
  GaugeState state_;
  FixedLocalTime time_{{2026, 12, 17, 23, 58}};
  std::unique_ptr<Drawn> clock_, reference_;
};

// What each side must reach: 150 is the smallest a builder is likely to need, where the reduction
// is hardest (2.92 pixels of the frame to one); 219 is exactly half; 438 is the frame itself,
// pixel for pixel; 657 one and a half times.
const struct {
  int side;
  double least_psnr;
} Sides[] = {{150, 30}, {219, 40}, {InstrumentSide, INFINITY}, {657, 40}};

TEST_F(ScaledFrameScreen, TheWholeInstrumentAtAnySideIsItsFrameCleanlyScaled) {
  for (const auto& s : Sides) {
    SCOPED_TRACE(::testing::Message() << "side " << s.side);
    OpenBoth(s.side);
    for (const Scene& scene : Scenes) {
      SCOPED_TRACE(scene.name);
      scene.set(state_);
      const auto result = ShowsTheReference(s.side, s.least_psnr);
      EXPECT_TRUE(result);
      std::printf("side %d, %s: %s\n", s.side, scene.name, result.message());
    }
  }
}

// The sizing gesture as the window system delivers it: the wheel turned over the dial with Ctrl
// held. The window takes the new side at once and the next frame fills it.
TEST_F(ScaledFrameScreen, CtrlAndTheWheelResizeTheWindowAndTheNextFramesFillIt) {
  OpenBoth(InstrumentSide);
  Scenes[0].set(state_);
  // The clock composes its first frame as soon as its window opens, before any gesture.
  EXPECT_TRUE(ShowsTheReference(InstrumentSide, INFINITY));
  const struct {
    int turns;
    bool ctrl;
    int side;
  } steps[] = {{1, true, 447}, {1, false, 447}, {-2, true, 429}, {-12, true, 339}};
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.turns << " turns, ctrl " << step.ctrl);
    SDL_SetModState(step.ctrl ? KMOD_LCTRL : KMOD_NONE);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = 1;
    wheel.wheel.y = step.turns;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    while (clock_->window->NextEvent() != EventNone) {
    }
    EXPECT_EQ(clock_->window->Side(), step.side);
    EXPECT_TRUE(ShowsTheReference(step.side, 30));
  }
  SDL_SetModState(KMOD_NONE);
}

#if !defined(_WIN32)
class RefusedScaledFrameScreen : public ScaledFrameScreen {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadRefusingGlInSdl());
    ScaledFrameScreen::SetUp();
  }
  void TearDown() override {
    RefuseRenderTargets(false);
    ScaledFrameScreen::TearDown();
  }
};

// Drawn straight on the back buffer, each sprite is scaled on its own, so the picture is not as
// clean as the kept frame's, but it is the whole instrument at the window's side: a frame drawn
// at 438 in the corner of the window, or cut off by it, is far below these figures.
TEST_F(RefusedScaledFrameScreen, WithoutAKeptFrameTheWholeInstrumentIsDrawnAtTheSide) {
  for (const auto& s : Sides) {
    SCOPED_TRACE(::testing::Message() << "side " << s.side);
    OpenBoth(s.side);
    ASSERT_TRUE(RefusingGlInUse());
    RefuseRenderTargets(true);
    Scenes[0].set(state_);
    const int begun = clock_->layer->kept_frames_begun;
    const auto result = ShowsTheReference(s.side, s.side == InstrumentSide ? 40 : 20);
    EXPECT_TRUE(result);
    std::printf("refused, side %d: %s\n", s.side, result.message());
    EXPECT_EQ(clock_->layer->kept_frames_begun, begun) << "a refused kept frame was drawn into";
    RefuseRenderTargets(false);
  }
}
#endif

}  // namespace
}  // namespace vestrano::testing_screen
