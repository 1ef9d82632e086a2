// A stand-in for the system's OpenGL library that can make the driver refuse render targets, so
// that the screen tests can see what the clock shows when its kept frame is refused. SDL loads
// it in place of the system's library; it hands every call through to the real one, except
// that, while refusing, it attaches no texture to a framebuffer (an incomplete framebuffer,
// which SDL's OpenGL renderer reports as a failed SDL_SetRenderTarget). It can also refuse a
// return from a render target to the window, which SDL's OpenGL renderer never refuses itself but
// another driver may (Direct3D 9): refusing_return_posix.cpp, built into the test program, makes
// SDL_SetRenderTarget to the window fail as such a refusal leaves SDL, and this library keeps the
// driver drawing into the texture meanwhile.
#pragma once

struct SDL_Renderer;

namespace vestrano::testing_screen {

// Main thread only, before the window whose renderer should use it is opened. Names this
// library as the one SDL loads for OpenGL; false when it cannot find its own file.
bool LoadRefusingGlInSdl();

// Main thread only. Starts or ends refusing; takes effect at the next render target set.
void RefuseRenderTargets(bool refuse);

// Main thread only. Whether SDL's renderer has fetched the attaching call through this library
// (false: refusing would change nothing, the real library is in use).
bool RefusingGlInUse();

// Main thread only. While true, a bind of the window's framebuffer leaves the one bound before.
void KeepTheTextureBound(bool keep);

// Main thread only. Refuses the `nth` return from a render target to the window of `renderer`
// from now on (1: the next), once; 0 refuses none. A refused return leaves SDL as a driver's
// refusal does: the window recorded as the target, SDL's logical size, scale, viewport and
// clipping those of the texture, and the driver still drawing into the texture. Defined by
// refusing_return_posix.cpp.
void RefuseReturnToTheWindow(SDL_Renderer* renderer, int nth);

// Main thread only. How many returns were refused since the program started.
int RefusedReturns();

}  // namespace vestrano::testing_screen
