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
