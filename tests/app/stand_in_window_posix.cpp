// The stand-in window over Xlib, on a display connection of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <thread>

#include "tests/app/stand_in_window.h"

namespace vestrano::testing {

// Owns the connection and the window made on it. Open can return early with one or both unset, so
// each is tested; the window goes first, since destroying it needs the connection still open.
struct StandInWindow::State {
  Display* display = nullptr;
  ::Window window = 0;
  ~State() {
    if (window) XDestroyWindow(display, window);
    if (display) XCloseDisplay(display);
  }
};

StandInWindow::StandInWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here rather than in the header because unique_ptr can delete State only where the type
// is complete.
StandInWindow::~StandInWindow() = default;

namespace {

// Whether the window manager has put the window on a desktop, which it does once it manages the
// window; xdotool activates only such a window.
bool OnADesktop(Display* display, ::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* value = nullptr;
  const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
  // Success alone is not enough: a window without the property also gives Success, with a count of
  // 0.
  const bool found = XGetWindowProperty(display, window, desktop, 0, 1, False, AnyPropertyType,
                                        &type, &format, &count, &left, &value) == Success &&
                     count == 1;
  if (value) XFree(value);
  return found;
}

}  // namespace

std::unique_ptr<StandInWindow> StandInWindow::Open(int x, int y, std::chrono::milliseconds limit) {
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(nullptr);
  if (!state->display) return nullptr;
  Display* display = state->display;
  state->window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 200, 150, 0, 0,
                                      WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, state->window, "Stand-in simulator");
  // A window that takes the keyboard whenever the window manager gives it.
  XWMHints* hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint;
    hints->input = True;
    XSetWMHints(display, state->window, hints);
    XFree(hints);
  }
  XSizeHints* size = XAllocSizeHints();
  if (size) {
    // Marks the position as the user's own choice, which window managers generally honour instead
    // of placing the window themselves; it has to be set before the window is mapped.
    size->flags = USPosition;
    size->x = x;
    size->y = y;
    XSetWMNormalHints(display, state->window, size);
    XFree(size);
  }
  XMapWindow(display, state->window);
  XSync(display, False);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, state->window, &attributes) &&
        attributes.map_state == IsViewable && OnADesktop(display, state->window))
      break;
    // Tested after the window's state, so even a limit of 0 gets one look. Returning here destroys
    // the window and closes the connection through State.
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::unique_ptr<StandInWindow>(new StandInWindow(std::move(state)));
}

namespace {
std::string HexId(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}
}  // namespace

std::string StandInWindow::Id() const { return HexId(state_->window); }

// With no window focused, X reports None or PointerRoot, which come out as "0x0" or "0x1".
std::string StandInWindow::FocusedWindow() const {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(state_->display, &focus, &revert);
  return HexId(focus);
}

bool StandInWindow::PointerGrabbedElsewhere() const {
  const int result = XGrabPointer(state_->display, state_->window, False, 0, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
  if (result == GrabSuccess) XUngrabPointer(state_->display, CurrentTime);
  // The release is only buffered by Xlib; without this round trip the test could itself keep the
  // pointer grabbed.
  XSync(state_->display, False);
  // Other failures, such as a window that is not viewable, count as not grabbed.
  return result == AlreadyGrabbed;
}

}  // namespace vestrano::testing
