// What SDL cannot ask of the window system directly: removing the minimise and maximise boxes,
// painting the client area's background before the drawing surface covers it, and moving the
// window without waiting for the window manager. Implemented
// per platform (window_style_win32.cpp, window_style_posix.cpp). Main thread only.
#pragma once

#include "display/sprite_layer.h"

struct SDL_Window;

namespace vestrano {

// Main thread only. Leaves the title bar with the system menu and the close box only.
void RemoveMinimiseMaximise(SDL_Window* window);

// Main thread only. Paints the whole client area once in `colour`.
void PaintBackground(SDL_Window* window, Rgb colour);

// Main thread only. Asks for the client area's top-left corner at (x, y), screen pixels, and
// returns without waiting for the move to be carried out.
void MoveClientArea(SDL_Window* window, int x, int y);

}  // namespace vestrano
