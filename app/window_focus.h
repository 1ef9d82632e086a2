// Where the keyboard goes when the dial is pressed: nowhere new. A click, a touch, a hold or a
// drag on the dial, and the sizing gesture, press, move and size the clock and leave the active
// window and the keyboard focus with the window that had them (the simulator, which would
// otherwise lose its keys and flight controls, or pause). The pilot still gives the clock the
// keyboard on purpose: a click on its title bar, the taskbar, Alt+Tab or the window manager's
// own activation. Implemented per platform (focus_win32.cpp, focus_posix.cpp). Main thread only.
#pragma once

#include <memory>

struct SDL_Window;

namespace vestrano {

// Keeps presses on the dial of one window from taking the keyboard while it lives.
class FocusKeeper {
 public:
  virtual ~FocusKeeper() = default;
};

// Main thread only. Keeps presses on the dial of `window` from taking the keyboard until the
// keeper is destroyed, which must come before the window's end. Called before the window is
// shown: on X11 the window manager reads what the window asks for as it shows it.
std::unique_ptr<FocusKeeper> KeepFocusOffTheDial(SDL_Window* window);

}  // namespace vestrano
