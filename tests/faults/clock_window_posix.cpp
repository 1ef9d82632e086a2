// Xlib side of ClockWindow (see clock_window.h).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

#include "tests/faults/clock_window.h"

namespace vestrano::testing {
namespace {

// Xlib's default handler ends the process on a protocol error. With this one installed, a request
// on a vanished window merely fails, and callers see it as a zero status or a null result.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go under us

// Searches depth first, testing a window before its children, and returns 0 when nothing matches.
// The descent is needed because window managers commonly reparent a client's window into a frame,
// so it need not be a direct child of the root.
Window FindByTitle(Display* display, Window under, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return under;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A window that disappears during the walk fails here and counts as having no match, and the
  // search goes on with its siblings.
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  // The loop ends through its condition rather than a return, so the child list is still freed
  // after a match.
  for (unsigned i = 0; i < count && found == 0; ++i) {
    found = FindByTitle(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// IsViewable requires the window and all its ancestors to be mapped. A window that cannot be
// queried counts as not viewable.
bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

}  // namespace

struct ClockWindow::State {
  Display* display = nullptr;
  Window window = 0;
  // Owning the connection here closes it on every path, including a Find that gives up before a
  // ClockWindow exists.
  ~State() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

ClockWindow::ClockWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
ClockWindow::~ClockWindow() = default;

std::unique_ptr<ClockWindow> ClockWindow::Find(const std::string& title,
                                               std::chrono::milliseconds limit) {
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(nullptr);
  if (state->display == nullptr) return nullptr;
  // The handler applies to the whole process and is set before the first search, which can already
  // meet windows that are closing.
  XSetErrorHandler(IgnoreErrors);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const Window window = FindByTitle(state->display, DefaultRootWindow(state->display), title);
    // A window that has the title but is not yet mapped keeps the search going, since its pixels
    // could not be read.
    if (window != 0 && Viewable(state->display, window)) {
      state->window = window;
      // The constructor is private, so std::make_unique cannot call it.
      return std::unique_ptr<ClockWindow>(new ClockWindow(std::move(state)));
    }
    // The deadline is tested after the search, so a limit of 0 ms still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Rgb8 ClockWindow::Mean(int x, int y, int width, int height) {
  XImage* image = XGetImage(state_->display, state_->window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // XGetImage fails when the window is not viewable or the rectangle reaches outside it; the
  // result is then black.
  if (image == nullptr) return {};
  long r = 0, g = 0, b = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Pixels are taken as 8 bits each of red, green and blue from the top down, so 0xFF8000
      // reads as 255, 128, 0.
      const unsigned long pixel = XGetPixel(image, column, row);
      r += static_cast<long>((pixel >> 16) & 0xFF);
      g += static_cast<long>((pixel >> 8) & 0xFF);
      b += static_cast<long>(pixel & 0xFF);
    }
  }
  XDestroyImage(image);
  const long count = static_cast<long>(width) * height;
  // The division drops the fraction: a red sum of 1264 over 3 x 3 pixels gives 140.
  return {static_cast<int>(r / count), static_cast<int>(g / count), static_cast<int>(b / count)};
}

Rgb8 ClockWindow::Pixel(int x, int y) { return Mean(x, y, 1, 1); }

void ClockWindow::Paint(int x, int y, int width, int height, Rgb8 colour) {
  Display* display = state_->display;
  GC gc = XCreateGC(display, state_->window, 0, nullptr);
  XSetForeground(display, gc,
                 static_cast<unsigned long>(colour.r) << 16 |
                     static_cast<unsigned long>(colour.g) << 8 |
                     static_cast<unsigned long>(colour.b));
  XFillRectangle(display, state_->window, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XFreeGC(display, gc);
  // Waits until the server has handled the fill, so a read that follows cannot run ahead of the
  // marker.
  XSync(display, False);
}

void ClockWindow::Cover(std::chrono::milliseconds span) {
  Display* display = state_->display;
  Window child = 0;
  int x = 0, y = 0;
  // The cover is a child of the root, so the client area's origin has to be turned into root
  // coordinates first.
  XTranslateCoordinates(display, state_->window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, state_->window, &attributes);
  XSetWindowAttributes settings{};
  settings.override_redirect = True;  // placed and stacked as asked, above every managed window
  settings.background_pixel = 0xFFFFFF;
  const Window cover = XCreateWindow(
      display, DefaultRootWindow(display), x, y, static_cast<unsigned>(attributes.width),
      static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &settings);
  XMapRaised(display, cover);
  XSync(display, False);
  std::this_thread::sleep_for(span);
  // Destroying the cover makes the server expose the area beneath it; the call has blocked for the
  // whole span until then.
  XDestroyWindow(display, cover);
  XSync(display, False);
}

namespace {

bool ViewableWithin(Display* display, Window window, bool viewable,
                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The state is checked before the clock, so a window already in the wanted state succeeds even
  // with a zero limit.
  while (Viewable(display, window) != viewable) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

// Returns true once the window has stopped being viewable, and false if it is still viewable at
// the limit. The window manager carries out the request in its own time, hence the polling.
bool ClockWindow::Minimise(std::chrono::milliseconds limit) {
  Display* display = state_->display;
  XIconifyWindow(display, state_->window, DefaultScreen(display));
  XSync(display, False);
  return ViewableWithin(display, state_->window, false, limit);
}

bool ClockWindow::Restore(std::chrono::milliseconds limit) {
  Display* display = state_->display;
  XMapRaised(display, state_->window);  // an iconic window mapped again is shown normal
  XSync(display, False);
  return ViewableWithin(display, state_->window, true, limit);
}

int ClockWindow::ProcessId() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(state_->display, "_NET_WM_PID", False);
  // Asks for a single 32-bit item. A window without the property still yields Success but with
  // null data, so both are tested.
  if (XGetWindowProperty(state_->display, state_->window, property, 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) != Success ||
      data == nullptr) {
    return 0;
  }
  // Xlib delivers 32-bit items as C longs, even where a long has 64 bits, so the data must be read
  // through a long pointer.
  const int pid = count == 1 && format == 32 ? static_cast<int>(*reinterpret_cast<long*>(data)) : 0;
  XFree(data);
  return pid;
}

void ClockWindow::RequestClose() {
  Display* display = state_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = state_->window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it has selected.
  XSendEvent(display, state_->window, False, NoEventMask, &event);
  XSync(display, False);
}

}  // namespace vestrano::testing
