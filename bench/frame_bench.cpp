// Drawing and decoding, each beside its floor (run under an X display: scripts/bench). The
// frame figures are the main thread's CPU per pass ("CPU" column):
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
//                            texture (opaque, unblended, unscaled) copied to the back buffer and
//                            presented, in plain SDL calls;
//   DecodeAllPictures        the seventeen built-in pictures decoded from memory, as at start-up;
//   CopyAllPictures          its floor: copying the decoded pixels of all seventeen once.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/gauge_state.h"
#include "app/window.h"
#include "assets/embedded_assets.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "display/picture_decoder.h"
#include "display/readouts.h"
#include "display/sprite_layer_sdl.h"

namespace vestrano {
namespace {

// One window for every frame benchmark; made on first use.
struct Screen {
  SdlVideo video;
  std::unique_ptr<Window> window;
  SpriteLayer* layer = nullptr;
  Artwork artwork;
  Readouts readouts;
  SystemLocalTime clock;

  Screen() {
    if (!video.Ready()) return;
    window = OpenWindow({PositionUnset, PositionUnset}, "Vestrano bench");
    if (window) layer = window->OpenSurface();
    if (layer == nullptr) return;
    artwork = LoadArtwork(*layer);
    LayOutReadouts(readouts);
  }
  static Screen& Get() {
    static Screen screen;
    return screen;
  }
};

enum class Pass { Unchanged, Again, Changed };

// Every layer shown; the hand turns a degree each pass when the pass changes the picture; the
// clock moves on a second each pass when the same picture is presented again.
void ComposeFrameBench(benchmark::State& state, Pass pass) {
  Screen& screen = Screen::Get();
  if (screen.layer == nullptr) {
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
  FrameParts parts{*screen.layer, screen.artwork, screen.readouts, screen.clock};
  std::uint16_t angle = 132;
  TimePoint now{};
  ComposeFrame(gauge, parts, now);
  for (auto _ : state) {
    if (pass == Pass::Changed) gauge.ChronoAngle.Set(++angle);
    if (pass == Pass::Again) now += StalePictureLimit;
    ComposeFrame(gauge, parts, now);
    screen.window->NextEvent();  // keeps the window responsive, as the frame loop does
  }
}
BENCHMARK_CAPTURE(ComposeFrameBench, unchanged, Pass::Unchanged)
    ->Name("ComposeFrame/unchanged")
    ->UseRealTime();
BENCHMARK_CAPTURE(ComposeFrameBench, again, Pass::Again)->Name("ComposeFrame/again")->UseRealTime();
BENCHMARK_CAPTURE(ComposeFrameBench, changed, Pass::Changed)
    ->Name("ComposeFrame/changed")
    ->UseRealTime();

void ClearAndPresent(benchmark::State& state) {
  Screen& screen = Screen::Get();
  if (screen.layer == nullptr) {
    state.SkipWithError("no drawing surface (is DISPLAY set?)");
    return;
  }
  for (auto _ : state) {
    screen.layer->Clear(ClearColour);
    screen.layer->Present();
    screen.window->NextEvent();
  }
}
BENCHMARK(ClearAndPresent)->UseRealTime();

void TextureAndPresent(benchmark::State& state) {
  Screen& screen = Screen::Get();
  // The bench opens one window only, so it has the first window id.
  SDL_Renderer* renderer =
      screen.layer != nullptr ? SDL_GetRenderer(SDL_GetWindowFromID(1)) : nullptr;
  if (renderer == nullptr) {
    state.SkipWithError("no drawing surface (is DISPLAY set?)");
    return;
  }
  const std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)> texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ClientSize,
                        ClientSize),
      &SDL_DestroyTexture);
  std::vector<std::uint32_t> pixels(std::size_t(ClientSize) * ClientSize);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | std::uint32_t(i);
  if (!texture || SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), ClientSize * 4) != 0) {
    state.SkipWithError("no texture");
    return;
  }
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
  for (auto _ : state) {
    SDL_RenderCopy(renderer, texture.get(), nullptr, nullptr);
    screen.layer->Present();
    screen.window->NextEvent();
  }
}
BENCHMARK(TextureAndPresent)->UseRealTime();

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
