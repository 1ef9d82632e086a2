// The real program started by a fault test as a user would start it: in an empty directory of
// its own, with a private runtime directory so that no simulator is reachable but the peers the
// test starts, its window watched from outside as another X client.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/faults/clock_window.h"
#include "tests/link/peer_process.h"

namespace vestrano::testing {

// The clock's window title, by which its window is found.
extern const std::string kClockTitle;
// How long the clock may take to show its window: generous, the machines running this are
// shared and slow.
inline constexpr std::chrono::seconds kStartLimit{20};

// Whether `condition` holds within `limit`, looked at every `step`.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step);

class RunningClockTest : public ::testing::Test {
 protected:
  // Skips without an X display; makes the runtime and the work directories.
  void SetUp() override;
  // Removes both directories, after the clock and its window.
  void TearDown() override;

  // Starts the program in the work directory and finds its window.
  void StartClock();
  // The red link-down lamp, drawn at (40, 40) while LinkFlag is 0, glows.
  bool LinkLampLit();

  std::string runtime_directory_;
  std::filesystem::path work_directory_;
  std::unique_ptr<PeerProcess> clock_;
  std::unique_ptr<ClockWindow> window_;
};

}  // namespace vestrano::testing
