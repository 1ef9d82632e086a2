// X11 and other POSIX window systems: SDL already creates the window without a sizing border;
// the window manager decides which title-bar boxes a fixed-size window gets, and the drawing
// surface covers the whole client area from the first frame, so neither needs more here.
// SDL's X11 backend follows a move by polling for up to 100 ms to see whether the window
// manager let it happen; the clock learns its position from the moved events instead, so under
// X11 the move is asked of the server directly.
#include <SDL.h>
#include <SDL_syswm.h>

#include "app/window_style.h"

namespace vestrano {

void RemoveMinimiseMaximise(SDL_Window*) {}
void PaintBackground(SDL_Window*, Rgb) {}

void MoveClientArea(SDL_Window* window, int x, int y) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XMoveWindow(info.info.x11.display, info.info.x11.window, x, y);
    XFlush(info.info.x11.display);
    return;
  }
#endif
  SDL_SetWindowPosition(window, x, y);
}

}  // namespace vestrano
