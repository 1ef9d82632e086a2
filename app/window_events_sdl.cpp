/*
 * Turns SDL's events and display queries into plain values, keeping no state between calls. The
 * event readers only look at the event handed to them. DropQueuedMoves alone alters SDL's queue.
 */
#include "app/window_events_sdl.h"

#include <algorithm>

#include "app/window.h"

namespace vestrano {

void DropQueuedMoves() {
  SDL_PumpEvents();
  std::vector<SDL_Event> kept;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
    if (event.window.event != SDL_WINDOWEVENT_MOVED) kept.push_back(event);
  }
  // Put back only after the loop has drained the window events, since adding them inside it would
  // fetch them again without end. They keep their own order but now stand behind queued events of
  // other types.
  for (SDL_Event& other : kept) SDL_PeepEvents(&other, 1, SDL_ADDEVENT, 0, 0);
}

std::vector<DisplayArea> SdlDisplays::Displays() const {
  std::vector<DisplayArea> displays;
  // Negative on failure, which leaves the list empty.
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds, usable;
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    DisplayArea display{{bounds.x, bounds.y, bounds.w, bounds.h}, {}};
    if (SDL_GetDisplayUsableBounds(i, &usable) == 0)
      display.usable = {usable.x, usable.y, usable.w, usable.h};
    displays.push_back(display);
  }
  return displays;
}

bool DisplaysChanged(const SDL_Event& event) { return event.type == SDL_DISPLAYEVENT; }

int SideAfterSizeChange(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return 0;
  // A client area of 500 by 438 gives 438.
  return std::min(event.window.data1, event.window.data2);
}

std::int32_t EventCode(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return EventCloseRequest;
  if (event.type == SDL_WINDOWEVENT) {
    if (event.window.event == SDL_WINDOWEVENT_MOVED) return EventMoved;
    if (event.window.event == SDL_WINDOWEVENT_CLOSE) return EventCloseRequest;
  }
  // SDL's event types start at 0x100, so they never collide with the two codes acted on.
  return static_cast<std::int32_t>(event.type);
}

}  // namespace vestrano
