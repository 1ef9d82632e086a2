// What the window system does to the clock behind SDL's back, and the clock's part in it:
// - Windows holds the main thread in its own move loop while the builder holds or drags the
//   window (the title bar, or a frameless dial outside its buttons); the frame loop would stop
//   there, so the clock's frames and presses are run from inside that loop.
// - The user's session ends (Windows: log-off or shut-down, after which Windows ends the process;
//   POSIX: a hang-up, as when the terminal that started the clock closes): the clock ends as its
//   close box ends it, saving first.
// - An X11 window manager asked to move a frameless window from a click that was already let go
//   keeps it following the pointer until the next click: the move is called off.
// Implemented per platform (window_hooks_win32.cpp, window_hooks_posix.cpp). Main thread only.
#pragma once

#include <functional>
#include <memory>

struct SDL_Window;

namespace vestrano {

struct HookActions {
  // One frame pass that takes no message of the window system's (their loop is running), and does
  // not pause: run at the frame pace, set by the hooks, while the window system's move loop holds
  // the main thread.
  std::function<void()> pass_in_move_loop;
  // The session ends: the clock saves. Called once, on the main thread; the process is ended
  // right after it returns.
  std::function<void()> session_end;
};

class WindowHooks {
 public:
  virtual ~WindowHooks() = default;
  // Main thread only, after each pump of the window system's messages: acts on what came meanwhile
  // (a hang-up; a click let go before the window manager took over its drag).
  virtual void AfterPump() = 0;
  // Main thread only. The window system is asked to move the window from a click on it (SDL's hit
  // test said the click drags it).
  virtual void DragAsked() = 0;
};

// Main thread only. Hooks `window` until the result is destroyed, which must come before the
// window's destruction and after that of any window procedure installed after it.
std::unique_ptr<WindowHooks> HookWindow(SDL_Window* window, HookActions actions);

}  // namespace vestrano
