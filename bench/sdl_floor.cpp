// The floors of the frame and start-up figures: the least an SDL2 program showing a 438 x 438
// picture in the clock's kind of window must spend. It opens the window and the renderer the
// clock opens (same size and flags, same renderer, presenting on the vertical retrace) and then,
// by mode:
//   clear    each pass takes one event, clears, presents and sleeps 10 ms, as the frame loop;
//   texture  the same passes, each drawing one full-window texture instead of the clear;
//   rest     the same passes, presenting one full-window texture once a second only (the least a
//            program keeping a picture on screen with a once-a-second safety net spends);
//   start    clears and presents once, then waits for events until it is killed;
//   start-picture  the least a program that opens showing a picture must do: uploads one
//            full-window picture (its top row the clear colour), copies it, presents once, then
//            waits as start does.
// Usage: sdl_floor clear|texture|rest|start|start-picture [title]
// Runs until killed (the benchmarks measure it from outside), or until its window is closed.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Size = 438;
constexpr Uint32 PausePerPassMs = 10;

#if defined(_WIN32)
constexpr const char* RendererName = "direct3d";
#else
constexpr const char* RendererName = "opengl";
#endif

enum class Mode { Clear, Texture, Rest, Start, StartPicture };

int RendererIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

// A full-window picture with something in every pixel, so no renderer can skip it.
std::vector<std::uint32_t> Gradient() {
  std::vector<std::uint32_t> pixels(std::size_t(Size) * Size);
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x)
      pixels[std::size_t(y) * Size + x] = 0xFF000000u | std::uint32_t(x / 2) << 16 |
                                          std::uint32_t(y / 2) << 8 | std::uint32_t((x + y) / 4);
  return pixels;
}

bool CloseRequested() {
  SDL_Event event;
  if (!SDL_PollEvent(&event)) return false;
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

int Run(Mode mode, const char* title) {
  // At the corner where the clock opens without settings; the window manager puts the frame's
  // corner there.
  SDL_Window* window =
      SDL_CreateWindow(title, 0, 0, Size, Size,
                       SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP |
                           (std::strcmp(RendererName, "opengl") == 0 ? SDL_WINDOW_OPENGL : 0));
  if (window == nullptr) return 1;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, RendererIndex(RendererName),
                                              SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) return 1;
  SDL_SetRenderDrawColor(renderer, 15, 15, 15, 255);

  SDL_Texture* texture = nullptr;
  if (mode == Mode::Texture || mode == Mode::Rest || mode == Mode::StartPicture) {
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, Size, Size);
    std::vector<std::uint32_t> pixels = Gradient();
    // The start-up bench waits for the clear colour in the top row, where the clock has it too.
    std::fill_n(pixels.begin(), Size, 0xFF0F0F0Fu);
    if (texture == nullptr || SDL_UpdateTexture(texture, nullptr, pixels.data(), Size * 4) != 0)
      return 1;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  }

  if (mode == Mode::Start || mode == Mode::StartPicture) {
    if (texture != nullptr)
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    else
      SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    return 0;
  }
  Uint64 last_present_ms = 0;
  for (bool first = true; !CloseRequested(); first = false) {
    const Uint64 now_ms = SDL_GetTicks64();
    if (mode != Mode::Rest || first || now_ms - last_present_ms >= 1000) {
      if (texture != nullptr)
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      else
        SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
      last_present_ms = now_ms;
    }
    SDL_Delay(PausePerPassMs);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "";
  const char* title = argc > 2 ? argv[2] : "SDL floor";
  Mode mode;
  if (std::strcmp(what, "clear") == 0)
    mode = Mode::Clear;
  else if (std::strcmp(what, "texture") == 0)
    mode = Mode::Texture;
  else if (std::strcmp(what, "rest") == 0)
    mode = Mode::Rest;
  else if (std::strcmp(what, "start") == 0)
    mode = Mode::Start;
  else if (std::strcmp(what, "start-picture") == 0)
    mode = Mode::StartPicture;
  else {
    std::fprintf(stderr, "usage: sdl_floor clear|texture|rest|start|start-picture [title]\n");
    return 2;
  }
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  const int result = Run(mode, title);
  SDL_Quit();
  return result;
}
