// What SDL cannot ask of the window system directly: removing the minimise and maximise boxes
// and painting the client area's background before the drawing surface covers it; and what SDL
// leaves to the window system: where a new window's outer frame goes, and whether a window it
// was told to keep on top is on top. Implemented
// per platform (window_style_win32.cpp, window_style_posix.cpp). Main thread only.
#pragma once

#include <memory>

#include "display/sprite_layer.h"

struct SDL_Window;

namespace vestrano {

// Main thread only. Leaves the title bar with the system menu and the close box only; a window
// without a frame keeps a system menu (the taskbar's window menu) and no boxes.
void RemoveMinimiseMaximise(SDL_Window* window);

// Main thread only. Paints the whole client area once in `colour`.
void PaintBackground(SDL_Window* window, Rgb colour);

// The pointer as the window system sees it now.
struct PointerState {
  bool over_client = true;    // over the window's client area, and not under another window
  bool control_held = false;  // a Ctrl key is held
};

// Main thread only. Where the pointer is and whether Ctrl is held, as far as the window system
// tells beyond SDL's own record: SDL follows the modifier keys only while the window has the
// keyboard, yet the wheel reaches the window under the mouse, focused or not (X11); and the
// focused window gets the wheel wherever the mouse is (Windows, where inactive windows do not
// scroll). Where the window system tells nothing, the pointer counts as over the window.
PointerState PointerNow(SDL_Window* window);

// Main thread only, once SDL video is ready. True when a window created at a position already
// has its outer frame's corner there; false when the position places the client area, and the
// window must be moved by its frame's borders before it is shown.
bool FramePlacedWhereAsked();

// Main thread only. Puts the window above every window that is not topmost, and keeps it there.
void KeepAboveOthers(SDL_Window* window);

// What the window system tells of a window's moves and of the displays beyond SDL's own events:
// on Windows, the user's move loop (dragging the title bar or the dial, or the system menu's
// Move) and the display-change and work-area messages, which SDL does not pass on.
class MoveWatch {
 public:
  virtual ~MoveWatch() = default;
  // Main thread only. True while the user moves the window, and once more after each such move
  // has ended; false where nothing tells.
  virtual bool TakeUserMove() = 0;
  // Main thread only. True once after the displays, their arrangement or their usable areas
  // changed; false where SDL's display events are all there is.
  virtual bool TakeDisplayChange() = 0;
};

// Main thread only. Starts watching `window` until the watch is destroyed, which must come
// before the window's.
std::unique_ptr<MoveWatch> WatchMoves(SDL_Window* window);

}  // namespace vestrano
