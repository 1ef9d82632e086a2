// What SDL tells the instrument window (window_sdl.cpp): its events read as the frame loop's
// codes and the window's changes, and the displays as SDL reports them.
#ifndef VESTRANO_APP_WINDOW_EVENTS_SDL_H
#define VESTRANO_APP_WINDOW_EVENTS_SDL_H

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "app/display_fit.h"

namespace vestrano {

// Opening the window moves it (SDL places the client area, then the frame; showing it, or the
// window manager, may report a place of its own), and so does keeping it on a display. None of
// that is a move of the user's: the queued moved events are dropped, so that a window never
// moved saves back exactly the position it was opened with. Every other event stays queued.
void DropQueuedMoves();

// The displays as SDL tells them: each one's bounds, and its usable area where SDL knows it.
class SdlDisplays final : public DisplaySource {
 public:
  std::vector<DisplayArea> Displays() const override;
};

// Whether an event says the displays changed (one added, removed or turned).
bool DisplaysChanged(const SDL_Event& event);

// The client area's new side, when an event tells that its size changed; 0 otherwise. A client
// area that is not square holds the dial at its smaller side.
int SideAfterSizeChange(const SDL_Event& event);

// The frame loop's code for an event: a close request, a move, or SDL's own event type.
std::int32_t EventCode(const SDL_Event& event);

}  // namespace vestrano

#endif  // VESTRANO_APP_WINDOW_EVENTS_SDL_H
