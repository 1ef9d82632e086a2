// The running clock's window as another X client sees it: found by its title, its pixels read,
// a marker painted over it (the next presented frame covers it), covered, minimised and
// restored, and a close request sent the way the window manager's close box sends it. Platform
// types stay in clock_window_posix.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vestrano::testing {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
};

class ClockWindow {
 public:
  // The window titled `title` once it is shown, looked for at least once and then until the
  // limit; nullptr without a display or a window.
  static std::unique_ptr<ClockWindow> Find(const std::string& title,
                                           std::chrono::milliseconds limit);
  ~ClockWindow();
  ClockWindow(const ClockWindow&) = delete;
  ClockWindow& operator=(const ClockWindow&) = delete;

  // A pixel of the client area; black when it cannot be read.
  Rgb8 Pixel(int x, int y);
  // Mean colour of a rectangle of the client area.
  Rgb8 Mean(int x, int y, int width, int height);
  // Paints a rectangle straight into the window, over whatever the clock drew.
  void Paint(int x, int y, int width, int height, Rgb8 colour);
  // Puts a window of another client over the whole client area for `span`, then takes it away:
  // what it covered is exposed.
  void Cover(std::chrono::milliseconds span);
  // Asks the window manager to minimise the window, or to show it again; whether the window is
  // viewable (mapped, on the screen) within `limit` afterwards.
  bool Minimise(std::chrono::milliseconds limit);
  bool Restore(std::chrono::milliseconds limit);
  // The process that owns the window (_NET_WM_PID), or 0.
  int ProcessId();
  // Sends WM_DELETE_WINDOW, as the close box does.
  void RequestClose();

 private:
  struct State;
  explicit ClockWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vestrano::testing
