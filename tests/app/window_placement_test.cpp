// The arithmetic between the saved outer corner and the client area's corner, for every kind
// of 32-bit value a settings file can hold (run under UndefinedBehaviorSanitizer by
// scripts/test-sanitizers, where an overflow ends the test).
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vestrano {
namespace {

constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// SDL's reserved values: "undefined" and "centred", each with a display number below.
bool ReservedBySdl(int value) {
  const auto high = static_cast<std::uint32_t>(value) & 0xFFFF0000u;
  return high == 0x1FFF0000u || high == 0x2FFF0000u;
}

TEST(WindowPlacement, ClientCornerStaysPlaceableForAnySavedCorner) {
  const struct {
    const char* name;
    std::int32_t outer;
    int border;
    int client;
  } cases[] = {
      {"origin", 0, 0, 0},
      {"on screen, under a frame", 100, 4, 104},
      {"far off screen to the right", 5000, 4, 5004},
      {"far off screen above", -4000, 22, -3978},
      {"last placeable", 29996, 4, 30000},
      {"one past it", 29997, 4, 30000},
      {"first placeable", -30000, 0, -30000},
      {"the largest 32-bit value", Int32Max, 22, 30000},
      {"the smallest 32-bit value", Int32Min, 1, -30000},
      {"SDL's undefined, display 0", 0x1FFF0000, 0, 30000},
      {"SDL's undefined, last display", 0x1FFFFFFF, 4, 30000},
      {"SDL's centred, display 0", 0x2FFF0000, 22, 30000},
      {"SDL's centred, last display", 0x2FFFFFFF, 1, 30000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int client = ClientCoordinate(c.outer, c.border);
    EXPECT_EQ(client, c.client);
    EXPECT_FALSE(ReservedBySdl(client));
  }
}

TEST(WindowPlacement, OuterCornerTakesTheFrameOffWithoutOverflow) {
  const struct {
    int client, border;
    std::int32_t outer;
  } cases[] = {
      {104, 4, 100},
      {-3978, 22, -4000},
      {Int32Min, 22, Int32Min},  // SDL reports a corner at the very edge
      {Int32Min + 3, 4, Int32Min},
      {Int32Max, -1, Int32Max},  // a frame reported inside out
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OuterCoordinate(c.client, c.border), c.outer) << c.client << " - " << c.border;
  }
}

TEST(WindowPlacement, EitherCoordinateUnsetLeavesTheWindowSystemToChoose) {
  const Borders frame{22, 4, 4, 4};
  EXPECT_FALSE(ClientCornerFor({PositionUnset, 100}, frame).has_value());
  EXPECT_FALSE(ClientCornerFor({Int32Max, PositionUnset}, frame).has_value());
  EXPECT_FALSE(ClientCornerFor({PositionUnset, PositionUnset}, frame).has_value());
  // Its neighbours are positions like any other.
  const auto beside = ClientCornerFor({PositionUnset + 1, PositionUnset - 1}, frame);
  ASSERT_TRUE(beside.has_value());
  EXPECT_EQ(beside->x, -30000);
  EXPECT_EQ(beside->y, -30000);
  const auto far = ClientCornerFor({Int32Min, Int32Max}, frame);
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(far->x, -30000);
  EXPECT_EQ(far->y, 30000);
}

}  // namespace
}  // namespace vestrano

namespace vestrano {
namespace {

TEST(WindowShapeFromState, SettingsSideAndFrameOrTheFramed438Window) {
  const struct {
    std::uint16_t side;
    std::uint8_t frame;
    WindowShape shape;
  } cases[] = {
      {0, 0, {438, true}},  // no settings loaded: the window as it always was
      {438, 1, {438, true}},     {150, 0, {150, false}}, {2000, 1, {2000, true}},
      {100, 0, {100, false}},    {99, 1, {100, true}},   {2001, 1, {2000, true}},
      {65535, 0, {2000, false}}, {657, 2, {657, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "side " << c.side << " frame " << int{c.frame});
    GaugeState state;
    state.WindowSide.Set(c.side);
    state.WindowFrame.Set(c.frame);
    const WindowShape shape = ShapeFromState(state);
    EXPECT_EQ(shape.side, c.shape.side);
    EXPECT_EQ(shape.framed, c.shape.framed);
  }
}

TEST(SizingGesture, EachTurnIsAboutTwoPercentWithinTheSettingsRange) {
  const struct {
    int side, notches, after;
  } cases[] = {
      {438, 1, 447},
      {438, -1, 429},
      {438, 0, 438},
      {100, 1, 101},
      {150, -1, 147},
      {2000, -1, 1973},
      {1990, 1, 2000},
      {2000, 1, 2000},
      {102, -3, 100},
      {100, -1, 100},
      {438, 3, 465},
      {438, 1000000, 2000},
      {438, -1000000, 100},
      // Sides between two steps (from the settings file) take the next step in the turn's
      // direction.
      {440, 1, 447},
      {440, -1, 438},
      {446, -2, 429},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " turned " << c.notches);
    EXPECT_EQ(SideAfterWheel(c.side, c.notches), c.after);
  }
}

// The builder can undo a turn exactly: any number of notches one way and as many back land on the
// side the gesture started from, 438 among them, so the dial is never left resampled a pixel off.
TEST(SizingGesture, TurningBackLandsExactlyWhereItStarted) {
  for (const int notches : {1, 2, 5, 20, 60}) {
    EXPECT_EQ(SideAfterWheel(SideAfterWheel(438, notches), -notches), 438) << notches;
    EXPECT_EQ(SideAfterWheel(SideAfterWheel(438, -notches), notches), 438) << notches;
  }
  // From every side the gesture reaches, a notch each way and back, away from the range's ends.
  for (int side = SideAfterWheel(WindowSideMin, 1); side < WindowSideMax;
       side = SideAfterWheel(side, 1)) {
    EXPECT_EQ(SideAfterWheel(SideAfterWheel(side, 1), -1), side);
    EXPECT_EQ(SideAfterWheel(SideAfterWheel(side, -1), 1), side);
    // One notch is two percent of the side, rounded, below the largest side.
    if (SideAfterWheel(side, 1) < WindowSideMax) {
      EXPECT_NEAR(SideAfterWheel(side, 1), side * 1.02, 1.0) << side;
    }
  }
  // At the ends a turn back steps at once.
  EXPECT_EQ(SideAfterWheel(SideAfterWheel(WindowSideMax, 5), -1),
            SideAfterWheel(WindowSideMax, -1));
  EXPECT_EQ(SideAfterWheel(SideAfterWheel(WindowSideMin, -5), 1), SideAfterWheel(WindowSideMin, 1));
}

}  // namespace
}  // namespace vestrano
