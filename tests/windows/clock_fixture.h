// vestrano.exe run by a Wine test in a private folder of its own: started on a settings text
// written there, closed as its close box closes it, and the settings file it leaves read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/windows/windows_process.h"

namespace vestrano::testing {

// The clock's window title, by which the tests find its window.
extern const std::string kClockTitle;

// The four keys that every settings file ends with as the clock writes it back, with the
// values it takes when a file does not give them.
inline constexpr char kFourKeysAsDefaults[] =
    "[system]\r\nlight = 1\r\nPosWindowX = 0\r\nPosWindowY = 0\r\nOffsetPush = $9000\r\n";

class ClockInOwnFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the clock on this settings text and waits for its window; the clock takes this
  // process's environment (its time zone among it).
  std::unique_ptr<ChildProcess> StartClock(const std::string& settings);
  // Starts the clock in its folder without a settings file and waits for its window.
  std::unique_ptr<ChildProcess> StartClockWithoutFile();
  // Closes the clock as its close box does; the settings file it leaves.
  std::string CloseClock(ChildProcess& clock);

  std::string directory;
};

}  // namespace vestrano::testing
