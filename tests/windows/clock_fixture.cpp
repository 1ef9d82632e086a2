// The clock in a folder of its own, for the Wine tests that start it on a settings text.
#include "tests/windows/clock_fixture.h"

#include <chrono>

#include "core/version.h"

namespace vestrano::testing {

using namespace std::chrono_literals;

// Runs the clock program as a child process in a temporary directory made for each test, and uses
// its window title both to see that it has started and to ask it to close.
const std::string kClockTitle = std::string("Vestrano ") + VersionText;

void ClockInOwnFolderTest::SetUp() {
  directory = MakeTemporaryDirectory();
  ASSERT_FALSE(directory.empty());
}

void ClockInOwnFolderTest::TearDown() { RemoveDirectoryTree(directory); }

std::unique_ptr<ChildProcess> ClockInOwnFolderTest::StartClock(const std::string& settings) {
  EXPECT_TRUE(WriteWholeFile(directory + "\\Korbelin.ini", settings));
  return StartClockWithoutFile();
}

// EXPECT is used because ASSERT cannot return from a function with a result; callers must check
// for null themselves.
std::unique_ptr<ChildProcess> ClockInOwnFolderTest::StartClockWithoutFile() {
  auto clock = ChildProcess::Start(VESTRANO_PATH, {}, directory);
  EXPECT_NE(clock, nullptr);
  if (clock) {
    EXPECT_TRUE(WaitForWindow(kClockTitle, 60s).has_value()) << "no window";
  }
  return clock;
}

// The file is read after waiting for the exit, so what the clock writes while closing is included.
std::string ClockInOwnFolderTest::CloseClock(ChildProcess& clock) {
  EXPECT_TRUE(RequestClose(kClockTitle));
  EXPECT_EQ(clock.Wait(60s), 0);
  return ReadWholeFile(directory + "\\Korbelin.ini").value_or("(no file)");
}

}  // namespace vestrano::testing
