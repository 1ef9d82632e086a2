// Windows: SDL tells the displays as Windows has them now, and the move watch
// (window_style_win32.cpp) takes the display-change and work-area messages.
#include "app/screen_changes.h"

namespace vestrano {

std::unique_ptr<ScreenWatch> WatchScreens(SDL_Window*) { return nullptr; }

}  // namespace vestrano
