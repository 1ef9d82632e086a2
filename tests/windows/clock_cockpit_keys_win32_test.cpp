// vestrano.exe under Wine with the keys that fit it to a cockpit: Size, Frame and Utc, in any
// case and with bad values among them, are read and written back byte-exact at close.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/version.h"
#include "tests/windows/windows_process.h"

namespace vestrano {
namespace {

using testing::ChildProcess;
using namespace std::chrono_literals;

const std::string kTitle = std::string("Vestrano ") + VersionText;

class ClockCockpitKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = testing::MakeTemporaryDirectory();
    ASSERT_FALSE(directory.empty());
  }
  void TearDown() override { testing::RemoveDirectoryTree(directory); }

  // Starts the clock on this settings text and waits for its window.
  std::unique_ptr<ChildProcess> StartClock(const std::string& settings) {
    EXPECT_TRUE(testing::WriteWholeFile(directory + "\\Korbelin.ini", settings));
    auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
    EXPECT_NE(clock, nullptr);
    if (clock) {
      EXPECT_TRUE(testing::WaitForWindow(kTitle, 60s).has_value()) << "no window";
    }
    return clock;
  }

  // Closes the clock as its close box does; the settings file it leaves.
  std::string CloseClock(ChildProcess& clock) {
    EXPECT_TRUE(testing::RequestClose(kTitle));
    EXPECT_EQ(clock.Wait(60s), 0);
    return testing::ReadWholeFile(directory + "\\Korbelin.ini").value_or("(no file)");
  }

  std::string directory;
};

constexpr char kFourKeys[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n";

// Written back with the value in effect, whatever the case of the names, and the default for a
// value that is not a whole number in range.
TEST_F(ClockCockpitKeysTest, SizeFrameAndUtcAreReadAndWrittenBack) {
  auto clock = StartClock("[SYSTEM]\r\nframe = 0\r\nsize = 0300\r\nUtc = 2\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock), kFourKeys + std::string("Size = 300\r\nFrame = 0\r\nUtc = 0\r\n"));

  clock = StartClock("[system]\r\nSize = 300px\r\nFrame = 1\r\nutc = 1\r\n");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(CloseClock(*clock), kFourKeys + std::string("Size = 438\r\nFrame = 1\r\nUtc = 1\r\n"));
}

}  // namespace
}  // namespace vestrano
