// The displays as the window system tells them now, and word of their changes, where SDL falls
// short: SDL 2.26 on X11 keeps the displays' sizes and places as it found them at start-up, and
// tells nothing when RandR changes the screen's size or moves an output within it (a resolution
// changed, a monitor plugged in with the layout shifted). Implemented per platform
// (screen_changes_posix.cpp, screen_changes_win32.cpp). Main thread only.
#pragma once

#include <memory>

#include "app/display_fit.h"

struct SDL_Window;

namespace vestrano {

class ScreenWatch : public DisplaySource {
 public:
  // Main thread only. True once after the screen's size or the arrangement of its outputs
  // changed since the last call.
  virtual bool TakeChange() = 0;
};

// Main thread only. Watches the screen `window` is on until the result is destroyed; null where
// SDL's own displays and display events are all there is.
std::unique_ptr<ScreenWatch> WatchScreens(SDL_Window* window);

}  // namespace vestrano
