// Drawing and decoding, each beside its floor (run under an X display: scripts/bench). The
// frame figures are the main thread's CPU per pass ("CPU" column), each in a window of 150, 438
// and 876 pixels a side ("side:" in the name), beside floors in a window of the same side:
//   ComposeFrame/unchanged   a pass of the frame loop while nothing shown changes, as on most
//                            passes: readouts filled, inputs compared, nothing presented; on the
//                            clock's own window and surface;
//   ComposeFrame/again       the same picture presented again, as the once-a-second safety net
//                            and a repaint of the window do: the kept frame copied to the back
//                            buffer and presented;
//   ComposeFrame/changed     a pass whose hand angle changed, as in every pass of a fly-back: the
//                            whole instrument drawn again into the kept frame (16 draws, with the
//                            CHR lamp, ET lamp, backlight and link lamp all shown), copied and
//                            presented;
//   ClearAndPresent          a pass that only clears and presents;
//   TextureAndPresent        the floor of a pass that shows a composed picture: one full-window
//                            texture of the window's side (opaque, unblended, unscaled) copied to
//                            the back buffer and presented, in plain SDL calls;
//   DecodeAllPictures        the seventeen built-in pictures decoded from memory, as at start-up;
//   CopyAllPictures          its floor: copying the decoded pixels of all seventeen once.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/gauge_state.h"
#include "app/window.h"
#include "assets/embedded_assets.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "display/picture_decoder.h"
#include "display/readouts.h"
#include "display/sprite_layer_sdl.h"

namespace vestrano {
namespace {

// One window per side for the frame benchmarks, each made on first use, all on one SDL video.
struct Screen {
  std::unique_ptr<Window> window;
  SpriteLayer* layer = nullptr;
  SDL_Renderer* renderer = nullptr;  // the layer's, for the floors in plain SDL calls
  Artwork artwork;
  Readouts readouts;
  SystemLocalTime clock;

  explicit Screen(int side) {
    const std::string title = "Vestrano bench " + std::to_string(side);
    window = OpenWindow({PositionUnset, PositionUnset}, title, {side, true});
    if (window) layer = window->OpenSurface();
    if (layer == nullptr) return;
    artwork = LoadArtwork(*layer);
    LayOutReadouts(readouts);
    for (Uint32 id = 1; id < 64 && renderer == nullptr; ++id) {
      SDL_Window* native = SDL_GetWindowFromID(id);
      if (native && title == SDL_GetWindowTitle(native)) renderer = SDL_GetRenderer(native);
    }
  }

  // Null when there is no drawing surface.
  static Screen* Get(int side) {
    static SdlVideo video;
    static std::map<int, std::unique_ptr<Screen>> screens;
    if (!video.Ready()) return nullptr;
    std::unique_ptr<Screen>& screen = screens[side];
    if (!screen) screen = std::make_unique<Screen>(side);
    return screen->layer != nullptr && screen->renderer != nullptr ? screen.get() : nullptr;
  }
};

// The window sides measured: the smallest a builder is likely to want, the instrument's own, and
// twice it.
void Sides(benchmark::internal::Benchmark* bench) {
  bench->ArgName("side")->Arg(150)->Arg(InstrumentSide)->Arg(876);
}

enum class Pass { Unchanged, Again, Changed };

// Every layer shown; the hand turns a degree each pass when the pass changes the picture; the
// clock moves on a second each pass when the same picture is presented again.
void ComposeFrameBench(benchmark::State& state, Pass pass) {
  Screen* screen = Screen::Get(static_cast<int>(state.range(0)));
  if (screen == nullptr) {
    state.SkipWithError("no drawing surface (is DISPLAY set?)");
    return;
  }
  GaugeState gauge;
  gauge.ChronoLamp.Set(LampLit);
  gauge.EtLamp.Set(LampLit);
  gauge.ChronoState.Set(ChronoRunning);
  gauge.ChronoAngle.Set(132);
  gauge.LightsWord.Set(PanelLightsBit);
  gauge.BacklightSwitch.Set(1);
  FrameParts parts{*screen->layer, screen->artwork, screen->readouts, screen->clock};
  std::uint16_t angle = 132;
  TimePoint now{};
  ComposeFrame(gauge, parts, now);
  for (auto _ : state) {
    if (pass == Pass::Changed) gauge.ChronoAngle.Set(++angle);
    if (pass == Pass::Again) now += StalePictureLimit;
    ComposeFrame(gauge, parts, now);
    screen->window->NextEvent();  // keeps the window responsive, as the frame loop does
  }
}
BENCHMARK_CAPTURE(ComposeFrameBench, unchanged, Pass::Unchanged)
    ->Name("ComposeFrame/unchanged")
    ->Apply(Sides)
    ->UseRealTime();
BENCHMARK_CAPTURE(ComposeFrameBench, again, Pass::Again)
    ->Name("ComposeFrame/again")
    ->Apply(Sides)
    ->UseRealTime();
BENCHMARK_CAPTURE(ComposeFrameBench, changed, Pass::Changed)
    ->Name("ComposeFrame/changed")
    ->Apply(Sides)
    ->UseRealTime();

void ClearAndPresent(benchmark::State& state) {
  Screen* screen = Screen::Get(static_cast<int>(state.range(0)));
  if (screen == nullptr) {
    state.SkipWithError("no drawing surface (is DISPLAY set?)");
    return;
  }
  for (auto _ : state) {
    screen->layer->Clear(ClearColour);
    screen->layer->Present();
    screen->window->NextEvent();
  }
}
BENCHMARK(ClearAndPresent)->Apply(Sides)->UseRealTime();

// A full-window picture of the window's own side, shown unscaled: what any program showing a
// composed picture in that window must spend each pass.
void TextureAndPresent(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  Screen* screen = Screen::Get(side);
  if (screen == nullptr) {
    state.SkipWithError("no drawing surface (is DISPLAY set?)");
    return;
  }
  const std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> texture(
      SDL_CreateTexture(screen->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, side,
                        side),
      &SDL_DestroyTexture);
  std::vector<std::uint32_t> pixels(std::size_t(side) * side);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | std::uint32_t(i);
  if (!texture || SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), side * 4) != 0) {
    state.SkipWithError("no texture");
    return;
  }
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  for (auto _ : state) {
    SDL_RenderCopy(screen->renderer, texture.get(), nullptr, nullptr);
    SDL_RenderPresent(screen->renderer);
    screen->window->NextEvent();
  }
}
BENCHMARK(TextureAndPresent)->Apply(Sides)->UseRealTime();

void DecodeAllPictures(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < assets::PictureCount; ++i) {
      DecodedPicture picture = DecodePicture(assets::Picture(i));
      benchmark::DoNotOptimize(picture.rgba.data());
    }
  }
}
BENCHMARK(DecodeAllPictures)->Unit(benchmark::kMillisecond);

void CopyAllPictures(benchmark::State& state) {
  std::vector<DecodedPicture> decoded;
  for (int i = 0; i < assets::PictureCount; ++i)
    decoded.push_back(DecodePicture(assets::Picture(i)));
  for (auto _ : state) {
    for (const DecodedPicture& picture : decoded) {
      std::vector<std::uint8_t> copy(picture.rgba.size());
      std::memcpy(copy.data(), picture.rgba.data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
    }
  }
}
BENCHMARK(CopyAllPictures)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrano

BENCHMARK_MAIN();
