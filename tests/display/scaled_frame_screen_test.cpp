// The instrument at any side of the window: the frame the clock shows in a window of side s,
// read back, against the 438-pixel frame of the same state scaled by a reference scaler written
// here. Reduced, the reference is area averaging (every pixel of the 438 frame counted with the
// share of it that falls in each window pixel), the cleanest reduction there is: no pixel of the
// dial is skipped, so digits, ticks and hand keep their weight without aliasing. Enlarged, it is
// bilinear interpolation between pixel centres: the 438 frame holds no detail beyond its pixels
// to bring out, and bilinear adds none of the ringing a sharper kernel (bicubic, Lanczos) puts
// around the white figures on the near-black dial. At 438 the frame is the very one the clock
// has always shown. A client area that is not square shows the same square at its top left. With
// OpenGL a stand-in library also makes the driver refuse the kept frame, or the return from it to
// the window, so that the frames drawn straight on the back buffer show the whole instrument at
// the side too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/window_style.h"
#include "core/gauge_state.h"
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
    SDL_Window* sdl_window = nullptr;
    std::unique_ptr<CapturingLayer> layer;
    SdlSpriteLayer* sdl = nullptr;
    Artwork art;
    Readouts readouts;
    std::unique_ptr<FrameParts> parts;
    // The OpenGL context of the window's renderer (SDL's, not owned); null for other renderers.
    SDL_GLContext context = nullptr;
  };

  std::unique_ptr<Drawn> Open(int side) {
    auto drawn = std::make_unique<Drawn>();
    drawn->window = OpenWindow({PositionUnset, PositionUnset}, "Vestrano scaled", {side, true});
    if (!drawn->window) return nullptr;
    drawn->sdl_window = NewestWindow();
    auto* sdl = dynamic_cast<SdlSpriteLayer*>(drawn->window->OpenSurface());
    if (!sdl) return nullptr;
    // SDL makes a new OpenGL renderer's context the current one.
    if (std::string(sdl->RendererName()) == "opengl") drawn->context = SDL_GL_GetCurrentContext();
    drawn->layer = std::make_unique<CapturingLayer>(*sdl);
    drawn->sdl = sdl;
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

  // The window opened last; SDL numbers its windows in the order they open.
  static SDL_Window* NewestWindow() {
    SDL_Window* newest = nullptr;
    for (Uint32 id = 1; id < 4096; ++id)
      if (SDL_Window* window = SDL_GetWindowFromID(id)) newest = window;
    return newest;
  }

  static void TakeEvents(Drawn& drawn) {
    while (drawn.window->NextEvent() != EventNone) {
    }
  }

  // Waits, taking the window's events, until the window system has given the clock's window a
  // client area of width x height (at once on Windows, a little later under X).
  ::testing::AssertionResult TakesSize(int width, int height) {
    int w = 0, h = 0;
    for (int waited_ms = 0; waited_ms < 3000; waited_ms += 10) {
      TakeEvents(*clock_);
      SDL_GetWindowSizeInPixels(clock_->sdl_window, &w, &h);
      if (w == width && h == height) return ::testing::AssertionSuccess();
      SDL_Delay(10);
    }
    return ::testing::AssertionFailure() << "a client area of " << w << " x " << h;
  }

  // Brings the clock's window up and the pointer onto its dial until the window system tells
  // that the pointer is over the dial.
  ::testing::AssertionResult PointerRestsOnTheDial() {
    for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
      SDL_RaiseWindow(clock_->sdl_window);
      SDL_WarpMouseInWindow(clock_->sdl_window, 20, 20);
      TakeEvents(*clock_);
      if (PointerNow(clock_->sdl_window).over_client) return ::testing::AssertionSuccess();
      SDL_Delay(10);
    }
    return ::testing::AssertionFailure() << "the pointer is not over the dial";
  }

  // One frame of `drawn`'s window, composed as the clock composes it. SDL's OpenGL renderer sets
  // a texture's filter in whichever OpenGL context is current, not always its own renderer's.
  // The clock has one renderer, whose context is then always the current one; the test has two,
  // and the filter that one window's copy of its kept frame asks for would otherwise land on
  // the other window's texture of the same number (a copy of the 438 frame sampled nearest at
  // 447 was shown that way). The window's own context is made current first, as SDL itself
  // does before it draws: none of the state SDL keeps for the context changes.
  void Compose(Drawn& drawn) {
    if (drawn.context) SDL_GL_MakeCurrent(drawn.sdl_window, drawn.context);
    ComposeFrame(state_, *drawn.parts);
  }

  // Two passes, so that the second shows the kept frame drawn by the first.
  const DecodedPicture& Show(Drawn& drawn) {
    for (int pass = 0; pass < 2; ++pass) {
      Compose(drawn);
      TakeEvents(drawn);
    }
    return drawn.layer->presented;
  }

  // The picture on screen in a client area of width x height against the 438 frame `full`: the
  // square of the smaller side at the top left is the frame scaled to that side, and the rest
  // the clear colour.
  static ::testing::AssertionResult Matches(const DecodedPicture& shown, const DecodedPicture& full,
                                            int width, int height, double least_psnr) {
    if (shown.width != width || shown.height != height)
      return ::testing::AssertionFailure() << "a frame of " << shown.width << " x " << shown.height
                                           << " in a client area of " << width << " x " << height;
    const int side = std::min(width, height);
    DecodedPicture square = Solid(side, side, {});
    for (int y = 0; y < side; ++y)
      std::copy_n(&shown.rgba[std::size_t(y) * width * 4], std::size_t(side) * 4,
                  &square.rgba[std::size_t(y) * side * 4]);
    for (int y = 0; y < height; ++y)
      for (int x = (y < side ? side : 0); x < width; ++x)
        if (!Near(At(shown, x, y), {ClearColour.r, ClearColour.g, ClearColour.b}, 1))
          return ::testing::AssertionFailure()
                 << "at " << x << "," << y << " beside the dial: " << At(shown, x, y);
    const double psnr = side == InstrumentSide
                            ? Psnr(ChannelsOf(square), ChannelsOf(full))
                            : Psnr(ChannelsOf(square), Scaled(ChannelsOf(full), side));
    if (psnr < least_psnr)
      return ::testing::AssertionFailure() << "PSNR " << psnr << " dB, less than " << least_psnr;
    return ::testing::AssertionSuccess() << "PSNR " << psnr << " dB";
  }

  // The clock's picture of the current state against the 438 frame scaled to its side after each
  // of two passes (the first draws the kept frame, or shows the one kept, the second shows it):
  // the picture on screen after a pass is the one presented last, by it or by a pass before.
  // Right after the window's size changed, Mesa's software OpenGL (llvmpipe through Xlib, as
  // under Xvfb) still draws the first frame at the old size, whatever the program does: it takes
  // a window's new size only at a swap. There the first pass after a resize is not judged; every
  // other renderer's is, Direct3D 9's among them.
  ::testing::AssertionResult ShowsTheReferenceIn(int width, int height, double least_psnr,
                                                 bool resized = false) {
    const DecodedPicture full = Show(*reference_);
    const bool first_judged = !resized || std::string(clock_->sdl->RendererName()) != "opengl";
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (int pass = 0; pass < 2 && result; ++pass) {
      Compose(*clock_);
      TakeEvents(*clock_);
      if (pass == 0 && !first_judged) continue;
      result = Matches(clock_->layer->presented, full, width, height, least_psnr);
      result << " after pass " << pass + 1;
    }
    return result;
  }

  ::testing::AssertionResult ShowsTheReference(int side, double least_psnr, bool resized = false) {
    return ShowsTheReferenceIn(side, side, least_psnr, resized);
  }

  SdlVideo video_;
  GaugeState state_;
  FixedLocalTime time_{{2026, 12, 17, 23, 58}};
  std::unique_ptr<Drawn> clock_, reference_;
};

// What each side must reach: 150 is the smallest a builder is likely to need, where the reduction
// is hardest (2.92 pixels of the frame to one); 100 and 109, the smallest sides the sizing gesture
// reaches, lie below half of half the frame's side, where a reduction that skipped rows and
// columns of the dial would lose its thin figures; 219 is exactly half; 438 is the frame itself,
// pixel for pixel; 657 one and a half times.
const struct {
  int side;
  double least_psnr;
} Sides[] = {{100, 34}, {109, 34}, {150, 30}, {219, 40}, {InstrumentSide, INFINITY}, {657, 40}};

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
// held. The window takes the new side at once and the next frame fills it, also where the kept
// frame is shown through its halvings (169) and their extra reduction (107).
TEST_F(ScaledFrameScreen, CtrlAndTheWheelResizeTheWindowAndTheNextFramesFillIt) {
  OpenBoth(InstrumentSide);
  Scenes[0].set(state_);
  // The clock composes its first frame as soon as its window opens, before any gesture.
  EXPECT_TRUE(ShowsTheReference(InstrumentSide, INFINITY));
  const struct {
    int turns;
    bool ctrl;
    int side;
  } steps[] = {{1, true, 447},   {1, false, 447},  {-2, true, 429},
               {-12, true, 339}, {-35, true, 169}, {-23, true, 107}};
  // The wheel sizes the clock only with the pointer over its dial, which Windows tells by the
  // window on top there: above the reference and the windows of tests run beside this one.
  SDL_SetWindowAlwaysOnTop(clock_->sdl_window, SDL_TRUE);
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << step.turns << " turns, ctrl " << step.ctrl);
    // The pointer on the dial, as the window system tells it, before the wheel turns: a window of
    // a test beside this one may come up over it, and Wine moves its pointer a little later.
    ASSERT_TRUE(PointerRestsOnTheDial());
    // Ctrl as a key event tells it: pressed, or let go.
    SDL_Event key{};
    key.type = step.ctrl ? SDL_KEYDOWN : SDL_KEYUP;
    key.key.windowID = SDL_GetWindowID(clock_->sdl_window);
    key.key.keysym.scancode = SDL_SCANCODE_LCTRL;
    key.key.keysym.sym = SDLK_LCTRL;
    key.key.keysym.mod = step.ctrl ? KMOD_LCTRL : KMOD_NONE;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(clock_->sdl_window);
    wheel.wheel.y = step.turns;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    TakeEvents(*clock_);
    EXPECT_EQ(clock_->window->Side(), step.side);
    ASSERT_TRUE(TakesSize(step.side, step.side));
    EXPECT_TRUE(ShowsTheReference(step.side, 30, true));
  }
}

// A client area that is not square (a window manager that caps the window's size, a framed
// window moved between monitors of different scales): the dial fills the square of its smaller
// side at the top left, as the frames drawn straight on the back buffer do, never stretched.
TEST_F(ScaledFrameScreen, AClientAreaThatIsNotSquareShowsTheDialUnstretched) {
  const struct { int width, height; } areas[] = {{300, 420}, {420, 300}, {500, InstrumentSide}};
  for (const auto& area : areas) {
    SCOPED_TRACE(::testing::Message() << area.width << " x " << area.height);
    OpenBoth(std::min(area.width, area.height));
    SDL_SetWindowSize(clock_->sdl_window, area.width, area.height);
    ASSERT_TRUE(TakesSize(area.width, area.height));
    bool resized = true;
    for (const Scene& scene : Scenes) {
      SCOPED_TRACE(scene.name);
      scene.set(state_);
      EXPECT_TRUE(ShowsTheReferenceIn(area.width, area.height, 30, resized));
      resized = false;
    }
  }
}

// The square of a client area that is not square holds the very picture a square window of its
// side shows, up to its last row and column. At about half of all sides (100, 337 and 439 among
// them) the instrument's side times the scale in single precision falls just short of the side,
// and a limit on the draws worked out that way would leave the square's last row and column out.
TEST_F(ScaledFrameScreen, TheSquareOfAClientAreaThatIsNotSquareIsTheSquareWindowsPicture) {
  const struct { int width, height; } areas[] = {{100, 160}, {420, 337}, {439, 520}};
  for (const auto& area : areas) {
    const int side = std::min(area.width, area.height);
    SCOPED_TRACE(::testing::Message() << area.width << " x " << area.height);
    clock_ = Open(side);
    ASSERT_TRUE(clock_);
    Scenes[0].set(state_);
    const DecodedPicture square = Show(*clock_);
    ASSERT_EQ(square.width, side);
    SDL_SetWindowSize(clock_->sdl_window, area.width, area.height);
    ASSERT_TRUE(TakesSize(area.width, area.height));
    // The first frame after the resize may still have the old size (see ShowsTheReferenceIn).
    const DecodedPicture& shown = Show(*clock_);
    ASSERT_EQ(shown.width, area.width);
    ASSERT_EQ(shown.height, area.height);
    int differing = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (!Near(At(shown, x, y), At(square, x, y), 1) && differing++ < 5)
          ADD_FAILURE() << "at " << x << "," << y << ": " << At(shown, x, y) << " where the square "
                        << "window shows " << At(square, x, y);
    EXPECT_EQ(differing, 0) << "pixels of the square differ";
  }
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

// A driver may also refuse to go back to the window after a drawing into the kept frame or into
// its last halving (Direct3D 9 can; OpenGL cannot, hence the stand-in): the frame is then drawn
// on the back buffer, fitted to the window's side like every other, and the frames after it are
// whole too.
TEST_F(RefusedScaledFrameScreen, AfterARefusedReturnToTheWindowTheFramesFillTheWindow) {
  const struct {
    const char* from;
    int nth;  // which return of the frame is refused
  } returns[] = {{"the kept frame", 1}, {"its last halving", 2}};
  for (const int side : {150, 100}) {
    for (const auto& refused : returns) {
      SCOPED_TRACE(::testing::Message() << "side " << side << ", from " << refused.from);
      OpenBoth(side);
      ASSERT_TRUE(RefusingGlInUse());
      Scenes[1].set(state_);
      ASSERT_TRUE(ShowsTheReference(side, 30)) << "before";
      Scenes[0].set(state_);
      const int refusals = RefusedReturns();
      RefuseReturnToTheWindow(SDL_GetRenderer(clock_->sdl_window), refused.nth);
      EXPECT_TRUE(ShowsTheReference(side, 20));
      EXPECT_EQ(RefusedReturns(), refusals + 1) << "no return was refused";
      RefuseReturnToTheWindow(nullptr, 0);
      Scenes[1].set(state_);
      EXPECT_TRUE(ShowsTheReference(side, 30)) << "the next picture";
    }
  }
}

// After a refused return, a window resized and back to its side before the next frame (two
// notches of the sizing gesture taken in one pass) still shows the whole instrument: SDL refits
// its drawing to a window resized while it holds a logical size, and a refused return leaves it
// the texture's side as one.
TEST_F(RefusedScaledFrameScreen, AfterARefusedReturnAWindowResizedAndBackIsFilled) {
  const int side = 150;
  for (const int nth : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "return " << nth << " refused");
    OpenBoth(side);
    ASSERT_TRUE(RefusingGlInUse());
    Scenes[1].set(state_);
    RefuseReturnToTheWindow(SDL_GetRenderer(clock_->sdl_window), nth);
    ASSERT_TRUE(ShowsTheReference(side, 20)) << "at the refusal";
    RefuseReturnToTheWindow(nullptr, 0);
    SDL_SetWindowSize(clock_->sdl_window, side + 50, side + 50);
    ASSERT_TRUE(TakesSize(side + 50, side + 50));
    SDL_SetWindowSize(clock_->sdl_window, side, side);
    ASSERT_TRUE(TakesSize(side, side));
    Scenes[0].set(state_);
    EXPECT_TRUE(ShowsTheReference(side, 30, true));
  }
}
#endif

}  // namespace
}  // namespace vestrano::testing_screen
