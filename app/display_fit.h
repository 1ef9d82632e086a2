// Keeping the dial on a screen: whether a place shows enough of the dial on the displays there
// are, and, where it does not, the nearest place that shows the whole window inside one display's
// usable area. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/window.h"
#include "app/window_placement.h"

namespace vestrano {

// A rectangle in screen pixels: left, top, width, height.
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// One display: all of it, and the part windows may use (without the taskbar or panels).
struct DisplayArea {
  ScreenRect bounds;
  ScreenRect usable;
  friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// The window around the dial: the client area's side and the frame's borders around it.
struct WindowOutline {
  int side = ClientSize;
  Borders frame;
};

// Whether a window with its outer corner at `corner` shows at least half of the dial's area on
// the displays. With no display known, or PositionUnset in either coordinate, it counts as shown.
bool ShowsHalfTheDial(WindowPosition corner, WindowOutline outline,
                      std::span<const DisplayArea> displays);

// The outer corner the window opens at for the builder's `saved` one: `saved` itself where it
// shows at least half of the dial (and for PositionUnset, or with no display known); otherwise
// the corner moved by the least distance that puts the whole window inside the usable area of
// the display nearest to the dial, and the area's own corner on a side where the window is
// larger than the area.
WindowPosition PlaceOnDisplays(WindowPosition saved, WindowOutline outline,
                               std::span<const DisplayArea> displays);

// Where the window goes when the displays change while it runs, for the builder's place (the
// last one the builder chose, or the one the clock opened at) and the place it is at now;
// nothing where it stays. Back at the builder's place once that shows at least half of the dial
// again; onto the display nearest the builder's place (as PlaceOnDisplays) where neither place
// shows half of it; otherwise where it is.
std::optional<WindowPosition> PlaceAfterDisplayChange(WindowPosition builders, WindowPosition now,
                                                      WindowOutline outline,
                                                      std::span<const DisplayArea> displays);

// Where the displays are, as the window system tells now. Main thread only.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  virtual std::vector<DisplayArea> Displays() const = 0;
};

}  // namespace vestrano
