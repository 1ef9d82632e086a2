// SDL's video driver, accepted only when it shows windows (see video_driver_sdl.h).
#include "display/video_driver_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <thread>

namespace vestrano {
namespace {

using namespace std::chrono_literals;

// The clock's window on a Windows desktop, an X or Wayland desktop, or straight on the
// display of a panel PC without a desktop.
constexpr std::array<std::string_view, 4> ScreenDrivers = {"windows", "x11", "wayland", "kmsdrm"};

// Between two tries: long enough not to hammer a server that is starting, short enough to
// open soon after it is there.
constexpr auto RetryPause = 200ms;

// Whether SDL's video driver of this name shows windows on a screen.
bool ShowsWindows(std::string_view driver) {
  // SDL names some drivers in capitals ("KMSDRM") and matches the names it is given in any case.
  return std::ranges::any_of(ScreenDrivers, [driver](std::string_view screen) {
    return driver.size() == screen.size() &&
           SDL_strncasecmp(driver.data(), screen.data(), screen.size()) == 0;
  });
}

// SDL video started on a driver that shows windows, or not started at all.
bool TryOnce() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && ShowsWindows(driver)) return true;
  // Undone whole, so that the next try starts video again rather than counting it as started.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

}  // namespace

bool StartVideoOnAScreen(std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!TryOnce()) {
    if (std::chrono::steady_clock::now() + RetryPause > deadline) return false;
    std::this_thread::sleep_for(RetryPause);
  }
  return true;
}

}  // namespace vestrano
