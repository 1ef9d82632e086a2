// X11 and other POSIX window systems: SDL already creates the window without a sizing border;
// the window manager decides which title-bar boxes a fixed-size window gets, and the drawing
// surface covers the whole client area from the first frame, so neither needs more here.
#include "app/window_style.h"

namespace vestrano {

void RemoveMinimiseMaximise(SDL_Window*) {}
void PaintBackground(SDL_Window*, Rgb) {}

}  // namespace vestrano
