#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <thread>

#include "tests/support/window_manager.h"

namespace testing {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

bool HasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 4, False, AnyPropertyType,
                                        &type, &format, &items, &left, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

}  // namespace

bool WindowManagerCaughtUp(std::chrono::milliseconds limit) {
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return false;
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  // An unmapped window of our own asks the window manager for the frame it would give it. The
  // request reaches the window manager behind every event the server queued for it before, and
  // it handles its events in order: its answer, the property set on the window, tells that it
  // has handled all of those.
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(d);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool answered = false;
  while (!(answered = HasProperty(d, probe, extents)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  XDestroyWindow(d, probe);
  XSync(d, False);
  return answered;
}

}  // namespace testing
