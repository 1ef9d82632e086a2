// The refused return from a render target (see refusing_gl.h). SDL_SetRenderTarget defined here,
// in the test program, takes the place of SDL's own for the clock's calls and hands every call
// on to it, except the return it was asked to refuse.
#include <SDL.h>
#include <dlfcn.h>

#include "tests/display/refusing_gl.h"

namespace {

using SetTarget = int (*)(SDL_Renderer*, SDL_Texture*);

SDL_Renderer* refusing_renderer = nullptr;
int returns_to_refuse = 0;
int refused = 0;

SetTarget RealSetRenderTarget() {
  static const SetTarget real =
      reinterpret_cast<SetTarget>(dlsym(RTLD_NEXT, "SDL_SetRenderTarget"));
  return real;
}

// What a driver's refusal leaves: SDL records the window as the target and restores nothing, so
// its logical size, scale, viewport and clipping stay the texture's, and the driver draws on into
// the texture.
int RefuseTheReturn(SDL_Renderer* renderer, SDL_Texture* from) {
  int width = 0, height = 0;
  SDL_QueryTexture(from, nullptr, nullptr, &width, &height);
  vestrano::testing_screen::KeepTheTextureBound(true);
  RealSetRenderTarget()(renderer, nullptr);
  vestrano::testing_screen::KeepTheTextureBound(false);
  SDL_RenderSetLogicalSize(renderer, width, height);
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_RenderSetScale(renderer, 1.0f, 1.0f);
  const SDL_Rect texture_viewport{0, 0, width, height};
  SDL_RenderSetViewport(renderer, &texture_viewport);
  ++refused;
  return SDL_SetError("the driver refused the window as the target");
}

}  // namespace

extern "C" int SDL_SetRenderTarget(SDL_Renderer* renderer, SDL_Texture* texture) {
  SDL_Texture* from = SDL_GetRenderTarget(renderer);
  if (renderer == refusing_renderer && texture == nullptr && from != nullptr &&
      returns_to_refuse > 0 && --returns_to_refuse == 0)
    return RefuseTheReturn(renderer, from);
  return RealSetRenderTarget()(renderer, texture);
}

namespace vestrano::testing_screen {

void RefuseReturnToTheWindow(SDL_Renderer* renderer, int nth) {
  refusing_renderer = renderer;
  returns_to_refuse = nth;
}

int RefusedReturns() { return refused; }

}  // namespace vestrano::testing_screen
