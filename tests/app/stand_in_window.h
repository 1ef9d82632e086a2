// A plain top-level window of the test's own, standing in for the simulator beside the clock:
// the window manager gives it the keyboard as it gives any window. And which window has the
// keyboard now. Platform types stay in stand_in_window_posix.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vestrano::testing {

class StandInWindow {
 public:
  // A window with its corner at (x, y), once the window manager shows it; nullptr without a
  // display, or when it is not shown within `limit`.
  static std::unique_ptr<StandInWindow> Open(int x, int y, std::chrono::milliseconds limit);
  ~StandInWindow();
  StandInWindow(const StandInWindow&) = delete;
  StandInWindow& operator=(const StandInWindow&) = delete;

  // Its id as xdotool and xwininfo write it ("0x...").
  std::string Id() const;

  // The id of the window that has the keyboard focus now, as the X server tells it ("0x...").
  std::string FocusedWindow() const;

  // Whether another client holds the pointer grabbed now (the window manager moving a window):
  // tried by grabbing it, and let go at once when that works.
  bool PointerGrabbedElsewhere() const;

 private:
  struct State;
  explicit StandInWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vestrano::testing
