// X11: RandR tells the screen's size and its monitors (the active outputs and where they lie
// within the screen), and sends word of every change to a client that asks for it. The watch
// has a connection of its own to the window's display, so that RandR's events reach it and not
// SDL's queue, which would take each of them as one of the window's events. Usable areas are the
// monitors within the window manager's work area (_NET_WORKAREA), as SDL computes them.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/screen_changes.h"

namespace vestrano {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};

struct MonitorsFreer {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

ScreenRect Intersection(const ScreenRect& a, const ScreenRect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

class RandrScreenWatch final : public ScreenWatch {
 public:
  RandrScreenWatch(DisplayConnection display, int event_base)
      : display_(std::move(display)),
        root_(DefaultRootWindow(display_.get())),
        event_base_(event_base) {
    XRRSelectInput(display_.get(), root_,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFlush(display_.get());
  }

  bool TakeChange() override {
    bool changed = false;
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      if (event.type == event_base_ + RRScreenChangeNotify) XRRUpdateConfiguration(&event);
      if (event.type == event_base_ + RRScreenChangeNotify || event.type == event_base_ + RRNotify)
        changed = true;
    }
    return changed;
  }

  std::vector<DisplayArea> Displays() const override {
    std::vector<DisplayArea> displays;
    int count = 0;
    std::unique_ptr<XRRMonitorInfo, MonitorsFreer> monitors(
        XRRGetMonitors(display_.get(), root_, True, &count));
    for (int i = 0; monitors && i < count; ++i) {
      const XRRMonitorInfo& m = monitors.get()[i];
      displays.push_back({{m.x, m.y, m.width, m.height}, {}});
    }
    if (displays.empty()) displays.push_back({RootBounds(), {}});
    if (const std::optional<ScreenRect> work = WorkArea()) {
      for (DisplayArea& display : displays) display.usable = Intersection(display.bounds, *work);
    }
    return displays;
  }

 private:
  ScreenRect RootBounds() const {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_.get(), root_, &root, &x, &y, &width, &height, &border, &depth))
      return {};
    return {0, 0, static_cast<int>(width), static_cast<int>(height)};
  }

  // The work area of the current desktop, where the window manager tells it.
  std::optional<ScreenRect> WorkArea() const {
    const std::optional<std::vector<long>> desktop = Cardinals("_NET_CURRENT_DESKTOP");
    const std::optional<std::vector<long>> areas = Cardinals("_NET_WORKAREA");
    if (!areas) return std::nullopt;
    const std::size_t index = desktop && !desktop->empty() ? std::size_t(desktop->front()) : 0;
    if (areas->size() < (index + 1) * 4) return std::nullopt;
    const long* a = areas->data() + index * 4;
    return ScreenRect{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
  }

  std::optional<std::vector<long>> Cardinals(const char* name) const {
    const Atom property = XInternAtom(display_.get(), name, True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display_.get(), root_, property, 0, 1024, False, XA_CARDINAL, &type,
                           &format, &count, &after, &raw) != Success)
      return std::nullopt;
    std::unique_ptr<unsigned char, XFreer> data(raw);
    if (type != XA_CARDINAL || format != 32 || !data) return std::nullopt;
    const auto* values = reinterpret_cast<const long*>(data.get());  // Xlib's format-32 longs
    return std::vector<long>(values, values + count);
  }

  DisplayConnection display_;
  ::Window root_;
  int event_base_;
};

}  // namespace

std::unique_ptr<ScreenWatch> WatchScreens(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  DisplayConnection display(XOpenDisplay(XDisplayString(info.info.x11.display)));
  if (!display) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Monitors came with RandR 1.5.
  if (!XRRQueryExtension(display.get(), &event_base, &error_base) ||
      !XRRQueryVersion(display.get(), &major, &minor) || major < 1 || (major == 1 && minor < 5))
    return nullptr;
  return std::make_unique<RandrScreenWatch>(std::move(display), event_base);
}

}  // namespace vestrano
