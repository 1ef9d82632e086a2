// The SDL sprite layer drawing for real: placement, the three blend modes by their equations,
// intensity, empty sprites, textures surviving a device reset, the kept frame, and the repaint
// asked for when the window must show its picture again.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/gauge_state.h"
#include "tests/display/screen_fixture.h"

namespace vestrano::testing_screen {
namespace {

using SpriteLayerScreen = ScreenTest;
using namespace std::chrono_literals;

// Each texel gets its own colour: red rises by 16 a column, green by 20 a row, and blue follows x
// ^ y. A shift of even part of a texel would therefore mix neighbours and fail the zero tolerance.
// Texel (3, 2) is {48, 40, 15} and must appear unchanged at frame pixel (10, 7), since the
// sprite's top left corner is drawn at (7, 5).
TEST_F(SpriteLayerScreen, UnrotatedSpriteLandsTexelOnPixelEvenWhenBilinear) {
  DecodedPicture picture = Solid(16, 12, {0, 0, 0, 255});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) Paint(picture, x, y, x, y, {x * 16, y * 20, (x ^ y) * 15, 255});
  const SourceSprite source = layer_->CreateSource(picture);
  ASSERT_FALSE(source.Empty());
  // Bilinear is the filter that would blur a sprite drawn off the pixel grid, so an exact match
  // under it proves the alignment.
  layer_->SetFiltering(TextureFilter::Bilinear);
  layer_->Clear({15, 15, 15});
  layer_->Draw(MakeWorkingSprite(source), 7, 5, 255);
  const DecodedPicture frame = layer_->ReadPixels();
  ASSERT_EQ(frame.width, ClientSize);
  ASSERT_EQ(frame.height, ClientSize);
  // The scan runs two pixels past the sprite on the left and top and three on the right and
  // bottom, so filtering that bleeds over an edge is caught as well.
  for (int y = 3; y < 20; ++y) {
    for (int x = 5; x < 26; ++x) {
      const bool inside = x >= 7 && x < 7 + 16 && y >= 5 && y < 5 + 12;
      const Pixel expected = inside ? At(picture, x - 7, y - 5) : Pixel{15, 15, 15, 255};
      EXPECT_TRUE(Near(At(frame, x, y), expected, 0)) << "at " << x << "," << y;
    }
  }
}

// The colour one draw of a one-colour sprite gives, by the blend equations.
Pixel Expected(BlendMode mode, Pixel texel, int intensity, Pixel dst) {
  // Intensity scales the alpha, not the colour. Texel {250, 0, 0, 255} at intensity 100 over {0,
  // 0, 200} has as = 100/255, which gives red 250 * 100/255 = 98 and blue 200 * 155/255 = 122.
  const double as = texel.a / 255.0 * intensity / 255.0;
  auto channel = [&](int cs8, int cd8) {
    const double cs = cs8 / 255.0, cd = cd8 / 255.0;
    double v = 0;
    switch (mode) {
      case BlendMode::Normal:
        v = cs * as + cd * (1 - as);
        break;
      case BlendMode::Shadow:
        // The texel's colour plays no part here, only its alpha. An opaque texel at intensity 100
        // leaves 155/255 of what lies below, so {100, 150, 200} becomes {61, 91, 122}.
        v = cd * (1 - as);
        break;
      case BlendMode::Backlight:
        // The destination is multiplied by itself whatever the alpha, so even a fully transparent
        // texel darkens what it covers: {100, 150, 15} becomes {39, 88, 1}.
        v = cs * as + cd * cd;
        break;
    }
    // The sum can pass 1 in Backlight: white at full intensity over 200 gives 255 + 157, which is
    // held at 255 as an 8-bit target holds it.
    return static_cast<int>(std::lround(std::min(1.0, v) * 255));
  };
  return {channel(texel.r, dst.r), channel(texel.g, dst.g), channel(texel.b, dst.b), 255};
}

// Each case draws one flat sprite over one flat background, so a single inner pixel stands for the
// whole result and Expected can work it out from four values.
TEST_F(SpriteLayerScreen, BlendModesFollowTheirEquations) {
  const struct {
    const char* name;
    BlendMode mode;
    Pixel texel;
    int intensity;
    Pixel dst;
  } cases[] = {
      {"normal opaque", BlendMode::Normal, {200, 40, 90, 255}, 255, {100, 100, 100}},
      {"normal half alpha", BlendMode::Normal, {200, 40, 90, 128}, 255, {100, 100, 100}},
      {"normal intensity scales alpha only", BlendMode::Normal, {250, 0, 0, 255}, 100, {0, 0, 200}},
      {"normal transparent", BlendMode::Normal, {255, 255, 255, 0}, 255, {30, 60, 90}},
      {"shadow opaque at 100", BlendMode::Shadow, {255, 255, 255, 255}, 100, {100, 150, 200}},
      {"shadow half alpha", BlendMode::Shadow, {255, 255, 255, 128}, 255, {100, 150, 200}},
      {"shadow transparent", BlendMode::Shadow, {255, 255, 255, 0}, 255, {100, 150, 200}},
      {"backlight transparent squares", BlendMode::Backlight, {255, 0, 0, 0}, 200, {100, 150, 15}},
      {"backlight opaque at 200", BlendMode::Backlight, {251, 73, 21, 255}, 200, {100, 40, 3}},
      {"backlight clamps", BlendMode::Backlight, {255, 255, 255, 255}, 255, {200, 200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceSprite source = layer_->CreateSource(Solid(20, 20, c.texel));
    layer_->Clear({static_cast<std::uint8_t>(c.dst.r), static_cast<std::uint8_t>(c.dst.g),
                   static_cast<std::uint8_t>(c.dst.b)});
    // The blend mode is a state of the layer rather than an argument of Draw. It is set just
    // before the draw and put back to Normal after it, so that no case inherits the mode of the
    // one before.
    layer_->SetBlendMode(c.mode);
    layer_->Draw(MakeWorkingSprite(source), 50, 50, static_cast<std::uint8_t>(c.intensity));
    layer_->SetBlendMode(BlendMode::Normal);
    const DecodedPicture frame = layer_->ReadPixels();
    // The sprite covers 50 to 69 both ways, so (60, 60) lies well inside it and no edge can affect
    // the value. Unlike the outside check, this one leaves the tolerance at the helper's default,
    // since the blend has to round.
    EXPECT_TRUE(Near(At(frame, 60, 60), Expected(c.mode, c.texel, c.intensity, c.dst)));
    // Outside the sprite nothing changes.
    EXPECT_TRUE(Near(At(frame, 49, 60), c.dst, 0));
    // Presenting comes after the read, because SDL treats the back buffer's contents as invalid
    // once it has been presented.
    layer_->Present();
  }
}

// Expected checks the shadow at chosen points; this test checks its shape over every alpha. The
// result may not exceed the background and may not rise as alpha grows, whatever the rounding does
// at each step.
TEST_F(SpriteLayerScreen, ShadowDarkensAndNeverLightens) {
  // White texels with alpha rising from 0 to 255 across the sprite, over mid grey.
  DecodedPicture ramp = Solid(256, 4, {255, 255, 255, 0});
  // Column x holds alpha x, so frame column 10 + x shows the effect of exactly that alpha.
  for (int x = 0; x < 256; ++x) Paint(ramp, x, 0, x, 3, {255, 255, 255, x});
  const SourceSprite source = layer_->CreateSource(ramp);
  for (int intensity : {100, 255}) {
    layer_->Clear({120, 120, 120});
    layer_->SetBlendMode(BlendMode::Shadow);
    layer_->Draw(MakeWorkingSprite(source), 10, 10, static_cast<std::uint8_t>(intensity));
    layer_->SetBlendMode(BlendMode::Normal);
    const DecodedPicture frame = layer_->ReadPixels();
    // Starting at 255 lets the first column pass the comparison with its predecessor; from then on
    // each column is held to the one on its left.
    int previous = 255;
    for (int x = 0; x < 256; ++x) {
      const Pixel p = At(frame, 10 + x, 11);
      EXPECT_LE(p.r, 120) << "x " << x << " intensity " << intensity;
      EXPECT_LE(p.r, previous) << "x " << x;  // more alpha, more shadow
      previous = p.r;
    }
    // Alpha 0 must leave the grey exactly as it was, with no rounding loss.
    EXPECT_EQ(At(frame, 10, 11).r, 120);
    // At full alpha, intensity 100 gives 120 * 155/255 = 73 and intensity 255 gives 0.
    EXPECT_TRUE(Near(At(frame, 10 + 255, 11), Expected(BlendMode::Shadow, {255, 255, 255, 255},
                                                       intensity, {120, 120, 120})));
    layer_->Present();
  }
}

// Emptiness has to carry through from an empty picture to its source sprite and on to the working
// sprite. Both that sprite and a default-constructed one must be accepted by Draw and change
// nothing.
TEST_F(SpriteLayerScreen, EmptySpritesDrawNothing) {
  const SourceSprite empty = layer_->CreateSource(DecodedPicture{});
  EXPECT_TRUE(empty.Empty());
  EXPECT_TRUE(MakeWorkingSprite(empty).Empty());
  layer_->Clear({40, 50, 60});
  layer_->Draw(MakeWorkingSprite(empty), 0, 0, 255);
  layer_->Draw(WorkingSprite{}, 10, 10, 255);
  const DecodedPicture frame = layer_->ReadPixels();
  // Every seventh pixel both ways is sampled to keep the scan short, and ASSERT stops at the first
  // wrong one instead of reporting the whole area.
  for (int y = 0; y < ClientSize; y += 7)
    for (int x = 0; x < ClientSize; x += 7) ASSERT_TRUE(Near(At(frame, x, y), {40, 50, 60}, 0));
}

// The source sprite is created once, before either reset, and is never created again here. Drawing
// it correctly afterwards means the layer can bring its pixels back without help from the caller.
TEST_F(SpriteLayerScreen, PicturesSurviveADeviceReset) {
  const Pixel colour{10, 200, 30, 255};
  const SourceSprite source = layer_->CreateSource(Solid(8, 8, colour));
  // The two events differ in what SDL says is lost: the contents of render targets for the first,
  // every texture for the second.
  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The queue is emptied through the window, as a frame loop would do, so the reset has been
    // fully delivered before anything is drawn.
    while (window_->NextEvent() != EventNone) {
    }
    layer_->Clear({0, 0, 0});
    layer_->BeginSprites();
    layer_->Draw(MakeWorkingSprite(source), 100, 100, 255);
    layer_->EndSprites();
    EXPECT_TRUE(Near(At(layer_->ReadPixels(), 104, 104), colour, 0)) << type;
    layer_->Present();
  }
}

// A kept frame is named by the stamp that BeginKeptFrame returns, and ShowKeptFrame succeeds only
// while that stamp still names intact pixels. The test follows one stamp through repeated
// presents, then makes stamps stale by redrawing and by device resets.
TEST_F(SpriteLayerScreen, KeptFrameIsShownAcrossPresentsUntilDrawnAgainOrLost) {
  const Pixel kept_colour{70, 20, 140, 255}, sprite_colour{10, 200, 30, 255};
  const SourceSprite source = layer_->CreateSource(Solid(8, 8, sprite_colour));
  const std::uint64_t stamp = layer_->BeginKeptFrame();
  // Zero is reserved as the stamp of no kept frame, which is why ShowKeptFrame(0) must fail
  // further down.
  ASSERT_NE(stamp, 0u);
  layer_->Clear({70, 20, 140});
  layer_->Draw(MakeWorkingSprite(source), 100, 100, 255);
  layer_->EndKeptFrame();
  // Drawing into the kept frame leaves the back buffer alone.
  layer_->Clear({1, 2, 3});
  EXPECT_TRUE(Near(At(layer_->ReadPixels(), 104, 104), {1, 2, 3}, 0));
  for (int pass = 0; pass < 3; ++pass) {
    // Clearing to a colour found nowhere in the kept frame exposes any part that ShowKeptFrame
    // fails to cover; the two opposite corners are read for that reason.
    layer_->Clear({200, 200, 200});
    ASSERT_TRUE(layer_->ShowKeptFrame(stamp)) << "pass " << pass;
    const DecodedPicture frame = layer_->ReadPixels();
    EXPECT_TRUE(Near(At(frame, 104, 104), sprite_colour, 0)) << "pass " << pass;
    EXPECT_TRUE(Near(At(frame, 99, 104), kept_colour, 0)) << "pass " << pass;
    EXPECT_TRUE(Near(At(frame, 0, 0), kept_colour, 0)) << "pass " << pass;
    EXPECT_TRUE(Near(At(frame, ClientSize - 1, ClientSize - 1), kept_colour, 0)) << "pass " << pass;
    layer_->Present();
  }

  const std::uint64_t again = layer_->BeginKeptFrame();
  layer_->Clear({5, 5, 5});
  layer_->EndKeptFrame();
  // Redrawing must give a new stamp, otherwise a holder of the old one would be shown a picture it
  // did not draw.
  EXPECT_NE(again, stamp);
  EXPECT_FALSE(layer_->ShowKeptFrame(stamp)) << "a stamp from before the kept frame was redrawn";
  EXPECT_TRUE(layer_->ShowKeptFrame(again));
  EXPECT_FALSE(layer_->ShowKeptFrame(0));
  layer_->Present();

  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    const std::uint64_t before = layer_->BeginKeptFrame();
    layer_->Clear({5, 5, 5});
    layer_->EndKeptFrame();
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    while (window_->NextEvent() != EventNone) {
    }
    // Refusing the stamp tells the caller to draw the frame again, where accepting it would show
    // lost or undefined pixels.
    EXPECT_FALSE(layer_->ShowKeptFrame(before))
        << "the kept frame's pixels went with event " << type;
    const std::uint64_t after = layer_->BeginKeptFrame();
    layer_->Clear({9, 8, 7});
    layer_->EndKeptFrame();
    // Black underneath ensures that {9, 8, 7} can only have come from the kept frame.
    layer_->Clear({0, 0, 0});
    ASSERT_TRUE(layer_->ShowKeptFrame(after));
    EXPECT_TRUE(Near(At(layer_->ReadPixels(), 219, 219), {9, 8, 7}, 0)) << type;
    layer_->Present();
  }
}

// The fixture's window, for what only SDL can do to it.
SDL_Window* FixtureWindow() {
  // SDL numbers windows upwards from 1 and returns null for an id not in use, so trying ids in
  // turn finds the window by its title. The title must match the one the fixture gives its window;
  // otherwise the result is nullptr and the tests stop at their first assertion.
  for (Uint32 id = 1; id < 10000; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window && std::strcmp(SDL_GetWindowTitle(window), "Vestrano screen test") == 0)
      return window;
  }
  return nullptr;
}

class RepaintScreen : public ScreenTest {
 protected:
  // Takes every waiting event for `span`; whether the layer asked for a repaint meanwhile. The
  // request is taken as the next frame takes it.
  bool RepaintAskedWithin(std::chrono::milliseconds span) {
    bool asked = false;
    const auto end = std::chrono::steady_clock::now() + span;
    do {
      while (window_->NextEvent() != EventNone) {
      }
      // Events are drained first, because handling them can raise the request. Taking it also
      // clears it, so each request is counted once.
      asked = layer_->TakeRepaintRequest() || asked;
      std::this_thread::sleep_for(10ms);
    } while (!asked && std::chrono::steady_clock::now() < end);
    return asked;
  }

  // What opening and showing the window asked for is taken; then nothing asks any more.
  void Settle() {
    RepaintAskedWithin(500ms);
    ASSERT_FALSE(RepaintAskedWithin(300ms)) << "a window at rest asks for repaints";
  }
};

// The events are pushed by hand, so each kind is tested alone and without relying on a window
// manager to produce it.
TEST_F(RepaintScreen, QueuedEventsThatLeaveTheWindowWithoutItsPictureAskForARepaint) {
  SDL_Window* window = FixtureWindow();
  ASSERT_NE(window, nullptr);
  // A fatal assertion inside a helper only leaves the helper; this wrapper makes the test stop too
  // when the window never comes to rest.
  ASSERT_NO_FATAL_FAILURE(Settle());
  const Uint32 id = SDL_GetWindowID(window);
  const struct {
    const char* name;
    Uint32 type;
    Uint8 window_event;
    // The same event counts only when it names the layer's own window, which the case with id +
    // 1000 checks.
    Uint32 window_id;
    bool asks;
  } cases[] = {
      {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, id, true},
      {"shown", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SHOWN, id, true},
      {"restored", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, id, true},
      {"maximised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, id, true},
      {"size changed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, id, true},
      {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESIZED, id, true},
      {"moved to another display", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED, id, true},
      {"render targets reset", SDL_RENDER_TARGETS_RESET, 0, 0, true},
      {"render device reset", SDL_RENDER_DEVICE_RESET, 0, 0, true},
      {"moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, id, false},
      {"focus gained", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, id, false},
      {"hidden", SDL_WINDOWEVENT, SDL_WINDOWEVENT_HIDDEN, id, false},
      {"another window exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, id + 1000, false},
      {"a key", SDL_KEYDOWN, 0, id, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Event event{};
    event.type = c.type;
    // SDL_Event is a union. The key event keeps its window id in the same place, so this also
    // fills the key case, while the reset events are told by their type alone.
    event.window.windowID = c.window_id;
    event.window.event = c.window_event;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // Asked for as the event is queued, before the frame loop takes it.
    EXPECT_EQ(layer_->TakeRepaintRequest(), c.asks);
    EXPECT_FALSE(layer_->TakeRepaintRequest()) << "asked once";
    // The pushed event is removed here so that it cannot influence the next case.
    while (window_->NextEvent() != EventNone) {
    }
  }
}

// Here the events come from real window changes, so this test also covers what the platform sends,
// not just the layer's reaction to it.
TEST_F(RepaintScreen, CoveringHidingAndRestoringTheWindowAskForARepaint) {
  SDL_Window* window = FixtureWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(Settle());
  int x = 0, y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  {
    // Another always-on-top window over the clock's client area, then gone: the X server
    // exposes what it covered.
    std::unique_ptr<SDL_Window, decltype(&SDL_DestroyWindow)> cover(
        SDL_CreateWindow("Vestrano cover", x, y, ClientSize, ClientSize,
                         SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_BORDERLESS),
        &SDL_DestroyWindow);
    ASSERT_TRUE(cover);
    SDL_RaiseWindow(cover.get());
    RepaintAskedWithin(500ms);  // covering itself may or may not ask; uncovering must
  }
  // The cover is destroyed at the end of the block above, so a request arriving now comes from the
  // area being exposed.
  EXPECT_TRUE(RepaintAskedWithin(5s)) << "uncovered";

  SDL_HideWindow(window);
  // Whatever hiding asks for is taken here, so that the check below answers for showing the
  // window; the minimise step does the same.
  RepaintAskedWithin(300ms);
  SDL_ShowWindow(window);
  EXPECT_TRUE(RepaintAskedWithin(5s)) << "shown again";

  SDL_MinimizeWindow(window);
  RepaintAskedWithin(300ms);
  SDL_RestoreWindow(window);
  EXPECT_TRUE(RepaintAskedWithin(5s)) << "restored";
}

TEST_F(SpriteLayerScreen, UsesTheAcceleratedRendererAndPresentsRepeatedly) {
#ifdef _WIN32
  EXPECT_STREQ(layer_->RendererName(), "direct3d");
#else
  EXPECT_STREQ(layer_->RendererName(), "opengl");
#endif
  // Every presentation waits for the retrace: frames no faster than the display shows them.
  const std::uint32_t flags = layer_->RendererFlags();
  EXPECT_NE(flags & SDL_RENDERER_ACCELERATED, 0u) << "flags " << flags;
  EXPECT_NE(flags & SDL_RENDERER_PRESENTVSYNC, 0u) << "flags " << flags;
  // Presentation waits for the retrace where there is one; it must never stall for good.
  for (int i = 0; i < 30; ++i) {
    layer_->Clear({15, 15, 15});
    layer_->Present();
  }
}

}  // namespace
}  // namespace vestrano::testing_screen
