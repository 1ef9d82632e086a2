// A stand-in for the system's OpenGL library that can make the driver refuse render targets, so
// that the screen tests can see what the clock shows when its kept frame is refused. SDL loads
// it in place of the system's library; it hands every call through to the real one, except
// that, while refusing, it attaches no texture to a framebuffer (an incomplete framebuffer,
// which SDL's OpenGL renderer reports as a failed SDL_SetRenderTarget).
#pragma once

namespace vestrano::testing_screen {

// Main thread only, before the window whose renderer should use it is opened. Names this
// library as the one SDL loads for OpenGL; false when it cannot find its own file.
bool LoadRefusingGlInSdl();

// Main thread only. Starts or ends refusing; takes effect at the next render target set.
void RefuseRenderTargets(bool refuse);

// Main thread only. Whether SDL's renderer has fetched the attaching call through this library
// (false: refusing would change nothing, the real library is in use).
bool RefusingGlInUse();

}  // namespace vestrano::testing_screen
