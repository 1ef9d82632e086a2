// Which of SDL's video drivers the clock runs on: one that shows its window on a screen. Where
// no screen can be reached (no X server yet, a refused connection), SDL falls back to a driver
// that draws nowhere ("offscreen", "dummy"), and the clock would run unseen for good, holding
// its settings file. SDL types stay in video_driver_sdl.cpp.
#pragma once

#include <chrono>

namespace vestrano {

// How long start-up waits for a screen to show the window on: a clock started with the session
// may come before the desktop.
inline constexpr std::chrono::seconds ScreenPatience{5};

// Main thread only. Starts SDL video on a driver that shows windows, trying again for up to
// `patience` while SDL cannot start or starts another one (a desktop that is still coming up,
// a busy X server). True when started; false with SDL video not started.
bool StartVideoOnAScreen(std::chrono::milliseconds patience);

}  // namespace vestrano
