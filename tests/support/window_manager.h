// Keeping step with the X window manager (openbox under scripts/with-display) in screen tests.
#pragma once

#include <chrono>

namespace testing {

// Returns once the window manager has handled every event the X server gave it before this call
// (the pointer motions and button presses of an input sent with xdotool among them); false when
// it did not catch up within `limit`. xdotool's --sync only waits for the X server, so a test
// confirms with this that the window manager acted on one input before it sends the next.
bool WindowManagerCaughtUp(std::chrono::milliseconds limit);

}  // namespace testing
