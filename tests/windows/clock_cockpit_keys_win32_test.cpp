// vestrano.exe under Wine with the keys that fit it to a cockpit: Size, Frame and Utc, in any
// case and with bad values among them, are read and written back byte-exact at close.
#include <gtest/gtest.h>

#include <string>

#include "tests/windows/clock_fixture.h"

namespace vestrano {
namespace {

// The clock in a private folder: started on a settings text, closed, the file read back.
class ClockCockpitKeysTest : public testing::ClockInOwnFolderTest {};

// Written back with the value in effect, whatever the case of the names, and the default for a
// value that is not a whole number in range.
TEST_F(ClockCockpitKeysTest, SizeFrameAndUtcAreReadAndWrittenBack) {
  auto clock = StartClock("[SYSTEM]\r\nframe = 0\r\nsize = 0300\r\nUtc = 2\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock),
            testing::kFourKeysAsDefaults + std::string("Size = 300\r\nFrame = 0\r\nUtc = 0\r\n"));

  clock = StartClock("[system]\r\nSize = 300px\r\nFrame = 1\r\nutc = 1\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock),
            testing::kFourKeysAsDefaults + std::string("Size = 438\r\nFrame = 1\r\nUtc = 1\r\n"));
}

}  // namespace
}  // namespace vestrano
