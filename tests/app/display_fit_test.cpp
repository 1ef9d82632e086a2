// Keeping the dial on a screen: a saved corner and the displays in, the corner the window opens
// at out.
#include "app/display_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vestrano {
namespace {

// A framed 438 window: 446 x 472 outside.
constexpr WindowOutline Framed{438, {30, 4, 4, 4}};
// No frame on any side, so the outline is the bare 2000-pixel dial, larger than any usable area
// below in both directions.
constexpr WindowOutline Frameless2000{2000, {}};

// 1280 x 1024 with a 40-pixel taskbar at the bottom.
const DisplayArea Primary1280{{0, 0, 1280, 1024}, {0, 0, 1280, 984}};
// The same 40-pixel strip at the bottom: a Framed window fits down to left 1920 - 446 = 1474 and
// top 1040 - 472 = 568.
const DisplayArea Wide1920{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
// Ends at x 0, where Wide1920 begins, so valid corners here have a negative left.
const DisplayArea LeftOfWide{{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}};
const DisplayArea AboveWide{{0, -1080, 1920, 1080}, {0, -1080, 1920, 1080}};
// Spans x 1920 to 3200 with no strip taken off, which puts the rightmost Framed corner at 3200 -
// 446 = 2754.
const DisplayArea RightOfWide{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};

// A place that shows enough of the dial comes back as it was; another is pulled inside the usable
// area of a display. On Primary1280 the Framed limits are left 1280 - 446 = 834 and top 984 - 472
// = 512. The mirror cases catch double counting: at left 1100 the dial starts at x 1104 and shows
// 176 columns, under the 219 needed, but 352 if both copies were added.
TEST(DisplayFit, SavedCornerAndDisplaysGiveThePlace) {
  // Adding the outline's height to a top of Int32Max does not fit in 32 bits, so the extremes case
  // covers overflow in the placing.
  constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
  const struct {
    const char* name;
    WindowPosition saved;
    WindowOutline outline;
    // Empty stands for no display known; the saved corner is then expected back unchanged.
    std::vector<DisplayArea> displays;
    WindowPosition placed;
  } cases[] = {
      {"wholly on the display", {100, 50}, Framed, {Primary1280}, {100, 50}},
      {"off every display, right and below", {5000, 4000}, Framed, {Primary1280}, {834, 512}},
      {"off to the left", {-3000, 100}, Framed, {Primary1280}, {0, 100}},
      {"off above", {200, -2000}, Framed, {Primary1280}, {200, 0}},
      {"off below, kept above the taskbar", {200, 900}, Framed, {Primary1280}, {200, 512}},
      // The dial runs from x 1061 to 1499: 219 of its 438 columns on the display.
      {"exactly half of the dial shown", {1057, 100}, Framed, {Primary1280}, {1057, 100}},
      {"a column less than half shown", {1058, 100}, Framed, {Primary1280}, {834, 100}},
      {"the title bar on, the dial off", {100, -460}, Framed, {Primary1280}, {100, 0}},
      {"on a display left of the primary one",
       {-600, 200},
       Framed,
       {Wide1920, LeftOfWide},
       {-600, 200}},
      {"beyond the display left of the primary one",
       {-5000, 300},
       Framed,
       {Wide1920, LeftOfWide},
       {-1280, 300}},
      {"above a display above the primary one",
       {100, -3000},
       Framed,
       {Wide1920, AboveWide},
       {100, -1080}},
      {"larger than the display", {3000, 3000}, Frameless2000, {Primary1280}, {0, 0}},
      {"larger than the display, a third on it",
       {-100, -100},
       Frameless2000,
       {Primary1280},
       {0, 0}},
      {"across two displays side by side",
       {1700, 100},
       Framed,
       {Wide1920, RightOfWide},
       {1700, 100}},
      {"beyond the right one of two", {3500, 500}, Framed, {Wide1920, RightOfWide}, {2754, 500}},
      // Below both: the wide one is 950 pixels away, the right one 1006.
      {"below two, nearer the wide one",
       {1500, 2000},
       Framed,
       {Wide1920, RightOfWide},
       {1474, 568}},
      {"mirrored displays count once", {1100, 100}, Framed, {Primary1280, Primary1280}, {834, 100}},
      {"a mirror of another size counts the part both show once",
       {1076, 100},
       Framed,
       {Primary1280, {{0, 0, 1280, 720}, {0, 0, 1280, 720}}},
       {834, 100}},
      {"a display without a usable area is used whole",
       {5000, 4000},
       Framed,
       {{{0, 0, 1280, 1024}, {}}},
       {834, 552}},
      {"the 32-bit extremes", {Int32Min, Int32Max}, Framed, {Primary1280}, {0, 512}},
      {"left for the window system",
       {PositionUnset, 5000},
       Framed,
       {Primary1280},
       {PositionUnset, 5000}},
      {"no display known", {5000, 4000}, Framed, {}, {5000, 4000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPosition placed = PlaceOnDisplays(c.saved, c.outline, c.displays);
    EXPECT_EQ(placed.left, c.placed.left);
    EXPECT_EQ(placed.top, c.placed.top);
    // The place chosen is one the rule keeps: the next start opens there again.
    const WindowPosition again = PlaceOnDisplays(placed, c.outline, c.displays);
    // Frameless2000 tests this hardest: at 0, 0 it still shows only about a third of its dial, so
    // the second call has to arrive at the same corner again.
    EXPECT_EQ(again.left, placed.left);
    EXPECT_EQ(again.top, placed.top);
  }
}

// Begins where Primary1280 ends. A Framed window at left 1500 has its dial from x 1504 to 1942,
// wholly here and not at all on Primary1280.
const DisplayArea RightOf1280{{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}};

// The builder's place wins once it can be shown again; until then a window that is visible stays
// put. When neither place is shown, the builder's is the one fitted: 1500 gives 834, whereas
// fitting the current -900 would give 0. With the builder's place unset, the current one is fitted
// instead.
TEST(DisplayFit, ADisplayChangeMovesOntoADisplayAndBackToTheBuildersPlace) {
  const struct {
    const char* name;
    WindowPosition builders, now;
    std::vector<DisplayArea> displays;
    // Empty means the window is not to be moved, which is also the answer when no display is
    // known.
    std::optional<WindowPosition> moved_to;
  } cases[] = {
      {"nothing changed for it", {100, 50}, {100, 50}, {Primary1280, RightOf1280}, std::nullopt},
      {"its display went away", {1500, 100}, {1500, 100}, {Primary1280}, WindowPosition{834, 100}},
      {"its display came back",
       {1500, 100},
       {834, 100},
       {Primary1280, RightOf1280},
       WindowPosition{1500, 100}},
      {"still away, and it is shown meanwhile",
       {1500, 100},
       {834, 100},
       {Primary1280},
       std::nullopt},
      {"still away, and the window system put it elsewhere on a display",
       {1500, 100},
       {300, 300},
       {Primary1280},
       std::nullopt},
      {"the display it was put on went away too",
       {1500, 100},
       {-900, 100},
       {Primary1280},
       WindowPosition{834, 100}},
      {"the window system chose its place",
       {PositionUnset, PositionUnset},
       {1500, 100},
       {Primary1280},
       WindowPosition{834, 100}},
      {"no display known", {1500, 100}, {1500, 100}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WindowPosition> moved =
        PlaceAfterDisplayChange(c.builders, c.now, Framed, c.displays);
    // Fatal on purpose: a mismatch ends the test here, before either optional is dereferenced
    // without a value.
    ASSERT_EQ(moved.has_value(), c.moved_to.has_value());
    if (!moved) continue;
    EXPECT_EQ(moved->left, c.moved_to->left);
    EXPECT_EQ(moved->top, c.moved_to->top);
  }
}

}  // namespace
}  // namespace vestrano
