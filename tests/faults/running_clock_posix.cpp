// The fault tests' running clock on POSIX: a work directory from mkdtemp, the program started
// with that directory as its current one.
#include <stdlib.h>

#include <cstdlib>
#include <thread>

#include "core/version.h"
#include "tests/faults/running_clock.h"

namespace vestrano::testing {

namespace fs = std::filesystem;

const std::string kClockTitle = std::string("Vestrano ") + VersionText;

// The condition is asked before the deadline is checked, so it is asked at least once even with a
// zero limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

void RunningClockTest::SetUp() {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  runtime_directory_ = UsePrivateRuntimeDirectory();
  ASSERT_FALSE(runtime_directory_.empty());
  // mkdtemp writes the chosen name over the X's, so this must be a writable array; it holds the
  // real path afterwards.
  char pattern[] = "/tmp/vestrano-faults-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  work_directory_ = pattern;
}

void RunningClockTest::TearDown() {
  clock_.reset();
  window_.reset();
  std::error_code ignored;
  fs::remove_all(work_directory_, ignored);
  if (!runtime_directory_.empty()) fs::remove_all(runtime_directory_, ignored);
}

void RunningClockTest::StartClock() {
  const fs::path here = fs::current_path();
  // A child process inherits the current directory. The test's own one is put back before the
  // assertion, which returns on failure.
  fs::current_path(work_directory_);
  clock_ = PeerProcess::Start(VESTRANO_PATH, {});
  fs::current_path(here);
  ASSERT_NE(clock_, nullptr);
  window_ = ClockWindow::Find(kClockTitle, kStartLimit);
  ASSERT_NE(window_, nullptr) << "the clock's window did not show";
}

bool RunningClockTest::LinkLampLit() {
  // Blue painted over the lamp fails the test for red, which is how window_repaint_test.cpp hides
  // it.
  const Rgb8 centre = window_->Pixel(55, 55);
  return centre.r > 150 && centre.g < 110 && centre.b < 110;
}

}  // namespace vestrano::testing
