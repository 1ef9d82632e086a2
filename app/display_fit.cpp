#include "app/display_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vestrano {
namespace {

// Window rectangles in 64 bits: a saved corner anywhere in 32 bits, plus a frame and a side.
struct Span64 {
  std::int64_t x, y, w, h;
};

Span64 DialOf(WindowPosition corner, const WindowOutline& outline) {
  return {std::int64_t{corner.left} + outline.frame.left,
          std::int64_t{corner.top} + outline.frame.top, outline.side, outline.side};
}

std::int64_t Overlap1(std::int64_t a, std::int64_t a_len, std::int64_t b, std::int64_t b_len) {
  return std::max<std::int64_t>(0, std::min(a + a_len, b + b_len) - std::max(a, b));
}

std::int64_t OverlapArea(const Span64& dial, const ScreenRect& r) {
  return Overlap1(dial.x, dial.w, r.x, r.w) * Overlap1(dial.y, dial.h, r.y, r.h);
}

// The gap between two ranges along one axis; 0 where they meet or overlap.
double Gap1(std::int64_t a, std::int64_t a_len, std::int64_t b, std::int64_t b_len) {
  if (a + a_len <= b) return static_cast<double>(b - (a + a_len));
  if (b + b_len <= a) return static_cast<double>(a - (b + b_len));
  return 0.0;
}

// The display the dial is nearest to: the one showing most of it, or where none shows any of
// it, the one the least distance away.
const DisplayArea& NearestDisplay(const Span64& dial, std::span<const DisplayArea> displays) {
  const DisplayArea* best = &displays.front();
  std::int64_t best_overlap = -1;
  double best_gap = std::numeric_limits<double>::infinity();
  for (const DisplayArea& display : displays) {
    const std::int64_t overlap = OverlapArea(dial, display.bounds);
    const double gap = std::hypot(Gap1(dial.x, dial.w, display.bounds.x, display.bounds.w),
                                  Gap1(dial.y, dial.h, display.bounds.y, display.bounds.h));
    if (overlap > best_overlap || (overlap == best_overlap && overlap == 0 && gap < best_gap)) {
      best = &display;
      best_overlap = overlap;
      best_gap = gap;
    }
  }
  return *best;
}

// The least move along one axis that puts [at, at + length) inside [from, from + room); the
// range's start where it is longer than the room.
std::int32_t FitAlong(std::int64_t at, std::int64_t length, int from, int room) {
  if (length >= room) return from;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(at, from, std::int64_t{from} + room - length));
}

// The dial's area that the displays show, each pixel once however many displays show it:
// mirrored displays of different sizes overlap without being equal. Counted over the cells
// that the displays' edges cut the dial into.
std::int64_t ShownArea(const Span64& dial, std::span<const DisplayArea> displays) {
  std::vector<std::int64_t> xs{dial.x, dial.x + dial.w}, ys{dial.y, dial.y + dial.h};
  for (const DisplayArea& display : displays) {
    const ScreenRect& r = display.bounds;
    for (const std::int64_t x : {std::int64_t{r.x}, std::int64_t{r.x} + r.w})
      xs.push_back(std::clamp(x, dial.x, dial.x + dial.w));
    for (const std::int64_t y : {std::int64_t{r.y}, std::int64_t{r.y} + r.h})
      ys.push_back(std::clamp(y, dial.y, dial.y + dial.h));
  }
  std::ranges::sort(xs);
  std::ranges::sort(ys);
  std::int64_t shown = 0;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      const Span64 cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
      if (cell.w == 0 || cell.h == 0) continue;
      const auto covers = [&](const DisplayArea& d) { return OverlapArea(cell, d.bounds) > 0; };
      if (std::ranges::any_of(displays, covers)) shown += cell.w * cell.h;
    }
  }
  return shown;
}

}  // namespace

bool ShowsHalfTheDial(WindowPosition corner, WindowOutline outline,
                      std::span<const DisplayArea> displays) {
  if (corner.left == PositionUnset || corner.top == PositionUnset || displays.empty()) return true;
  const Span64 dial = DialOf(corner, outline);
  return 2 * ShownArea(dial, displays) >= dial.w * dial.h;
}

WindowPosition PlaceOnDisplays(WindowPosition saved, WindowOutline outline,
                               std::span<const DisplayArea> displays) {
  if (ShowsHalfTheDial(saved, outline, displays)) return saved;
  const DisplayArea& display = NearestDisplay(DialOf(saved, outline), displays);
  // A display whose usable area is unknown or empty is used whole.
  const ScreenRect area =
      display.usable.w > 0 && display.usable.h > 0 ? display.usable : display.bounds;
  const std::int64_t width = std::int64_t{outline.frame.left} + outline.side + outline.frame.right;
  const std::int64_t height = std::int64_t{outline.frame.top} + outline.side + outline.frame.bottom;
  return {FitAlong(saved.left, width, area.x, area.w), FitAlong(saved.top, height, area.y, area.h)};
}

std::optional<WindowPosition> PlaceAfterDisplayChange(WindowPosition builders, WindowPosition now,
                                                      WindowOutline outline,
                                                      std::span<const DisplayArea> displays) {
  const auto same = [](WindowPosition a, WindowPosition b) {
    return a.left == b.left && a.top == b.top;
  };
  // A window the window system placed has no other place to go back to than its own.
  if (builders.left == PositionUnset || builders.top == PositionUnset) builders = now;
  WindowPosition target = now;
  if (ShowsHalfTheDial(builders, outline, displays)) {
    target = builders;
  } else if (!ShowsHalfTheDial(now, outline, displays)) {
    target = PlaceOnDisplays(builders, outline, displays);
  }
  if (same(target, now)) return std::nullopt;
  return target;
}

}  // namespace vestrano
