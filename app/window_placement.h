// The arithmetic between the outer frame's corner, which the clock saves, and the client
// area's corner, which SDL places and reports. Safe for any pair of 32-bit coordinates: no sum
// overflows, and SDL is never handed one of the values it reserves. And the window's shape: the
// one GaugeState asks for and the sides the sizing gesture steps through. Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/window.h"

namespace vestrano {

// The frame's border sizes around the client area, pixels.
struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The range the client area's corner is placed in. The window systems carry window
// coordinates as 16-bit signed numbers (the X11 protocol; Win32's move message), which must
// also hold the frame around the client area and the window's far edge; and SDL takes
// 0x1FFF0000-0x1FFFFFFF as "undefined" and 0x2FFF0000-0x2FFFFFFF as "centred" instead of as
// positions. A corner beyond this range is placed at its limit: far outside every screen, as
// far as the window system can carry.
inline constexpr int PlaceableMin = -30000;
inline constexpr int PlaceableMax = 30000;

// The client-area coordinate SDL is asked for, for a saved outer coordinate and the border
// on that side.
constexpr int ClientCoordinate(std::int32_t outer, int border) {
  return static_cast<int>(
      std::clamp<std::int64_t>(std::int64_t{outer} + border, PlaceableMin, PlaceableMax));
}

struct ClientCorner {
  int x = 0;
  int y = 0;
};

// Where SDL is asked to put the client area for a saved outer corner and the frame around it;
// nothing when either coordinate is PositionUnset and the window system is to choose.
constexpr std::optional<ClientCorner> ClientCornerFor(WindowPosition outer, Borders frame) {
  if (outer.left == PositionUnset || outer.top == PositionUnset) return std::nullopt;
  return ClientCorner{ClientCoordinate(outer.left, frame.left),
                      ClientCoordinate(outer.top, frame.top)};
}

// The outer coordinate for a client-area coordinate SDL reports and the border on that side.
constexpr std::int32_t OuterCoordinate(int client, int border) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      std::int64_t{client} - border, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max()));
}

// The shape GaugeState asks for: WindowSide, kept within WindowSideMin..WindowSideMax, and
// WindowFrame. Settings that named no shape (WindowSide still 0) give the framed 438-pixel window.
inline WindowShape ShapeFromState(const GaugeState& state) {
  const std::uint16_t side = state.WindowSide.Get();
  if (side == 0) return WindowShape{};
  return WindowShape{std::clamp<int>(side, WindowSideMin, WindowSideMax),
                     state.WindowFrame.Get() != 0};
}

// The sides the sizing gesture steps through: 438 x 1.02^notch, rounded, within
// WindowSideMin..WindowSideMax. Each is counted from 438, never from the side before it, so
// that turning back lands exactly where the gesture started: steps taken from the side in
// effect lose a pixel to rounding now and then, and the dial would drift away from 438.
inline int SideAtNotch(int notch) {
  const double side = double{ClientSize} * std::pow(1.02, notch);
  return static_cast<int>(std::clamp<long>(std::lround(side), WindowSideMin, WindowSideMax));
}

// The notch nearest below 438 x 1.02^notch = `side`, by the logarithm.
inline int NotchBelow(int side) {
  return static_cast<int>(std::floor(std::log(double(side) / ClientSize) / std::log(1.02)));
}

// The side after `notches` turns of the sizing gesture (Ctrl and the mouse wheel; positive:
// larger): that many steps along SideAtNotch's sides from `side`. A side between two of them
// (one from the settings file) takes the nearer one in the turn's direction as its first step.
inline int SideAfterWheel(int side, int notches) {
  if (notches == 0) return side;
  // The notches of the smallest and the largest side: beyond them the side stays, and a turn
  // back from there steps at once.
  int lowest = NotchBelow(WindowSideMin) + 1;
  while (SideAtNotch(lowest) > WindowSideMin) --lowest;
  int highest = NotchBelow(WindowSideMax);
  while (SideAtNotch(highest) < WindowSideMax) ++highest;
  // The highest notch whose side is at most `side`.
  int notch = std::clamp(NotchBelow(side) + 1, lowest, highest);
  while (notch > lowest && SideAtNotch(notch) > side) --notch;
  const bool on_a_step = SideAtNotch(notch) == side;
  notches = std::clamp(notches, lowest - highest, highest - lowest);
  const int target = notches > 0 || on_a_step ? notch + notches : notch + notches + 1;
  return SideAtNotch(std::clamp(target, lowest, highest));
}

}  // namespace vestrano
