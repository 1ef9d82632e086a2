// X11 and other POSIX window systems: SDL already creates the window without a sizing border;
// the window manager decides which title-bar boxes a fixed-size window gets, and the drawing
// surface covers the whole client area from the first frame, so neither needs more here.
// An X11 window manager puts a new window's frame with its corner where the window was asked to
// be (north-west gravity), so the window needs no move after it is shown: a move would only ask
// for the same place again, and SDL follows a move by waiting up to 100 ms for the window manager.
#include <SDL.h>
#include <SDL_syswm.h>

#include "app/window_style.h"

namespace vestrano {

void RemoveMinimiseMaximise(SDL_Window*) {}
void PaintBackground(SDL_Window*, Rgb) {}

// X11 sends the wheel to the window under the pointer, and the pointer's own state carries the
// modifiers whoever has the keyboard. Other window systems tell nothing more than SDL.
PointerState PointerNow(SDL_Window* window) {
  PointerState pointer;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return pointer;
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &root_x, &root_y,
                     &x, &y, &mask))
    return pointer;  // on another screen
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  pointer.over_client = x >= 0 && y >= 0 && x < width && y < height;
  pointer.control_held = (mask & ControlMask) != 0;
  return pointer;
}

bool FramePlacedWhereAsked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && SDL_strcmp(driver, "x11") == 0;
}

// The window was made with SDL's on-top flag, which X11 and Wayland apply as it is mapped.
void KeepAboveOthers(SDL_Window* window) { SDL_SetWindowAlwaysOnTop(window, SDL_TRUE); }

// X11 tells a window of its moves only as their results; SDL's display events are what there is.
namespace {
class NoMoveWatch final : public MoveWatch {
 public:
  bool TakeUserMove() override { return false; }
  bool TakeDisplayChange() override { return false; }
};
}  // namespace

std::unique_ptr<MoveWatch> WatchMoves(SDL_Window*) { return std::make_unique<NoMoveWatch>(); }

}  // namespace vestrano
