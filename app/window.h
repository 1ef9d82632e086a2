// The instrument window: titled "Vestrano " and the version text, a square client area (438 x 438
// unless the settings ask for another side) covered exactly by the drawing surface, kept on top,
// no minimise, maximise or sizing border; with a title bar and border, or with no frame at all
// and moved by dragging the dial. Platform types stay in window_sdl.cpp. Every function is main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/gauge_state.h"
#include "display/sprite_layer.h"

namespace vestrano {

class DisplaySource;

inline constexpr int ClientSize = InstrumentSide;  // the client area's side unless asked otherwise

// A saved coordinate of this value lets the window system place the window.
inline constexpr std::int32_t PositionUnset = -65535;

// The outer frame's top-left corner in screen pixels.
struct WindowPosition {
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// The client area's side and whether the window has a title bar and border.
struct WindowShape {
  int side = ClientSize;
  bool framed = true;
};

class Window {
 public:
  virtual ~Window() = default;

  // Main thread only. Paints the client area wherever the drawing surface does not cover it.
  virtual void SetBackground(Rgb colour) = 0;

  // Main thread only. Opens the drawing surface over the whole client area; null on failure. The
  // surface, and every texture made on it, lives as long as the window.
  virtual SpriteLayer* OpenSurface() = 0;

  // Main thread only. Keeps the window above every window that is not topmost.
  virtual void KeepOnTop() = 0;

  // Main thread only. The code of one waiting event, removed from the queue (EventMoved,
  // EventCloseRequest, another non-zero code for anything else), or EventNone. Never waits.
  // A move the builder made is EventMoved; one the window system made on its own just after
  // the displays changed is EventMovedBySystem. A change of the displays is followed here:
  // where less than half of the dial is left on them, the window moves onto one, and it goes
  // back to the builder's place once that shows half of the dial again; neither move is
  // reported as EventMoved.
  // A turn of the mouse wheel takes every turn waiting behind it too, so that a fast wheel
  // queues nothing ahead of a close request; so does a movement of the mouse or of a finger.
  virtual std::int32_t NextEvent() = 0;

  // Main thread only. Where the outer frame is now.
  virtual WindowPosition OuterPosition() const = 0;

  // Main thread only. From now on a click (or a touch) on the dial's buttons and the digit keys
  // 1 to 4, while the window has the keyboard, press the clock's buttons (app/press_zones.h);
  // the pointer is a hand over them, and without a frame they no longer drag the window.
  virtual void TakeDialPresses() = 0;

  // Main thread only. The next button pressed on the dial since the last call, or ButtonNone
  // (app/push_buttons.h); an ET lamp held long enough by now gives the ET reset.
  virtual std::uint8_t NextDialPress() = 0;

  // Main thread only. The client area's side in effect: the one opened with, or the one the
  // window has after the last change of its size (the sizing gesture, Ctrl and the mouse wheel
  // over the dial, taken by NextEvent; or the window system), which may be less than the one
  // the gesture asked for.
  virtual int Side() const = 0;

  // Main thread only. While the window system holds the main thread in its own move loop (on
  // Windows, while the builder holds or drags the title bar or a frameless dial), `pass` is run
  // at the frame pace from inside it, so that the clock goes on drawing and taking presses. In
  // such a pass NextEvent takes only the events already waiting, and no close request. `pass`
  // must not pause: the window system's loop sets the pace (on Windows a timer, set again after
  // each pass), and a loop kept busy never sees the button let go.
  virtual void RunWhileHeld(std::function<void()> pass) = 0;

  // Main thread only. `end` is called, from within NextEvent, when the user's session ends and
  // the window system is about to end the process (Windows: log-off or shut-down), with whether
  // the builder moved the window since the last event taken; `end` saves, and the process is
  // ended as soon as it returns, as the window system would end it, with exit code 0. A session
  // that ends before `end` is given ends the process with the settings file as it was.
  // Where the session's end comes as a request to close (a hang-up on POSIX), NextEvent reports
  // it as EventCloseRequest instead.
  virtual void OnSessionEnd(std::function<void(bool builder_moved)> end) = 0;
};

// Main thread only. Opens and shows the window in `shape` with its outer frame at `position`
// (either coordinate PositionUnset: where the window system likes); without a frame the outer
// frame is the client area, and a drag anywhere on it moves the window. A position that would
// leave less than half of the dial on the displays opens on the nearest display instead, whole
// and inside its usable area (display_fit.h); that place is the clock's, not the builder's, and
// `position` stays the builder's place. Opening reports no EventMoved of its own. Null when the
// window cannot be created. Needs the sprite layer prepared (SdlVideo). `displays` (which must
// outlive the window) tells where the displays are; null: as SDL tells.
std::unique_ptr<Window> OpenWindow(WindowPosition position, const std::string& title,
                                   WindowShape shape = {}, const DisplaySource* displays = nullptr);

// Main thread only. A modal box with one OK button; returns when it is dismissed. `owner` may
// be null. Where no box can be shown (no screen), the title and text go to standard error.
void ShowMessageBox(Window* owner, const std::string& title, const std::string& text);

}  // namespace vestrano
