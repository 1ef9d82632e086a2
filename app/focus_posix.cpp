// X11: the window asks the window manager never to give it the keyboard by itself (WM_HINTS
// input False) and to offer it instead (WM_TAKE_FOCUS, which SDL already asks for): the
// "globally active" focus model of the ICCCM. Window managers that follow it, openbox among
// them, offer the keyboard for a click anywhere on the window as for any other activation,
// stamped with the time of the event that made them offer it. The clock takes the keyboard
// unless that event is a press on its window; taken with the offer's time, an offer answered
// late never takes the keyboard back from a window activated since. Other window systems: as
// SDL does.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <deque>

#include "app/window_focus.h"

namespace vestrano {
namespace {

// How many of the last presses on the window are kept to match the offers taken behind them:
// the frame loop takes one event a pass, and a few may wait.
constexpr std::size_t PressesKept = 16;

constexpr unsigned int AnyButtonMask =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

class X11FocusKeeper final : public FocusKeeper {
 public:
  X11FocusKeeper(SDL_Window* window, Display* display, ::Window xwindow)
      : window_(window),
        display_(display),
        xwindow_(xwindow),
        protocols_(XInternAtom(display, "WM_PROTOCOLS", False)),
        take_focus_(XInternAtom(display, "WM_TAKE_FOCUS", False)) {
    AskToBeOffered();
    // The offer's time and the presses' times are in the window system's events alone, which
    // SDL passes on as SDL_SYSWMEVENT when asked; they are read as SDL queues them and kept off
    // the queue, unless someone else asked for them too.
    keep_system_events_ = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE;
    SDL_GetEventFilter(&previous_filter_, &previous_data_);
    SDL_SetEventFilter(&Filter, this);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  // The keepers of windows open at once stand in one chain of filters, each calling the one it
  // found; they may end in any order, so one that ends leaves the chain whole behind it.
  ~X11FocusKeeper() override {
    SDL_EventFilter filter = nullptr;
    void* data = nullptr;
    SDL_GetEventFilter(&filter, &data);
    if (filter == &Filter && data == this) {
      if (!keep_system_events_) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
      SDL_SetEventFilter(previous_filter_, previous_data_);
      return;
    }
    for (X11FocusKeeper* later = filter == &Filter ? static_cast<X11FocusKeeper*>(data) : nullptr;
         later != nullptr; later = later->Previous()) {
      if (later->Previous() == this) {
        later->previous_filter_ = previous_filter_;
        later->previous_data_ = previous_data_;
        later->keep_system_events_ = keep_system_events_;  // it was this one that asked for them
        return;
      }
    }
  }
  X11FocusKeeper(const X11FocusKeeper&) = delete;
  X11FocusKeeper& operator=(const X11FocusKeeper&) = delete;

 private:
  // SDL asks for the keyboard whenever the window is activated (WM_HINTS input True): a window
  // manager that follows the hint gives it on every click, before the clock can say a word.
  void AskToBeOffered() {
    XWMHints* hints = XGetWMHints(display_, xwindow_);
    if (!hints) hints = XAllocWMHints();
    if (!hints) return;
    hints->flags |= InputHint;
    hints->input = False;
    XSetWMHints(display_, xwindow_, hints);
    XFree(hints);
  }

  // The keeper whose filter this one calls, if it is one.
  X11FocusKeeper* Previous() const {
    return previous_filter_ == &Filter ? static_cast<X11FocusKeeper*>(previous_data_) : nullptr;
  }

  // Runs as SDL queues each event, before it is queued.
  static int Filter(void* data, SDL_Event* event) {
    auto* self = static_cast<X11FocusKeeper*>(data);
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg &&
        event->syswm.msg->subsystem == SDL_SYSWM_X11) {
      self->Note(event->syswm.msg->msg.x11.event);
      if (!self->keep_system_events_) return 0;
    }
    return self->previous_filter_ ? self->previous_filter_(self->previous_data_, event) : 1;
  }

  void Note(const XEvent& event) {
    if (event.type == ButtonPress && event.xbutton.window == xwindow_) {
      if (presses_.size() == PressesKept) presses_.pop_front();
      presses_.push_back(event.xbutton.time);
    } else if (event.type == ClientMessage && event.xclient.window == xwindow_ &&
               event.xclient.message_type == protocols_ && event.xclient.format == 32 &&
               static_cast<Atom>(event.xclient.data.l[0]) == take_focus_) {
      Answer(static_cast<Time>(event.xclient.data.l[1]));
    }
  }

  // Answered as the offer arrives, as a window manager that gives the keyboard itself gives it:
  // a window activated since (the simulator) keeps it. Taken with the offer's time, so that an
  // offer answered after a newer change of the focus changes nothing.
  void Answer(Time offered) {
    if (FromAPress(offered)) return;
    TakeKeyboard(offered);
  }

  // The window may have been hidden or minimised since the offer was made: the server then
  // refuses the focus with BadMatch, and Xlib's default handler would end the process for it.
  // The refusal is expected and harmless, so it alone is caught: errors of earlier requests
  // reach the handler in place first, and the handler in place comes back after.
  void TakeKeyboard(Time offered) {
    XSync(display_, False);
    const XErrorHandler previous = XSetErrorHandler(&IgnoreError);
    XSetInputFocus(display_, xwindow_, RevertToParent, offered);
    XSync(display_, False);
    XSetErrorHandler(previous);
  }
  static int IgnoreError(Display*, XErrorEvent*) { return 0; }

  // Whether the offer was made for a press on the window: stamped with the time of a press
  // already seen, or waiting to be read behind the offer (the window manager passes the press on
  // after its offer); or made while a button is held on the client area, where the window
  // manager stamps it otherwise. An activation by the window manager alone (the taskbar,
  // Alt+Tab, a pager) is none of them.
  bool FromAPress(Time offered) {
    if (offered != CurrentTime) {
      if (std::find(presses_.begin(), presses_.end(), offered) != presses_.end()) return true;
      PressMatch match{xwindow_, offered, false};
      XEvent ignored;
      // Looks at every event waiting without taking one: the predicate never says yes.
      XCheckIfEvent(display_, &ignored, &PressWaiting, reinterpret_cast<XPointer>(&match));
      if (match.found) return true;
    }
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, xwindow_, &root, &child, &root_x, &root_y, &x, &y, &mask))
      return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return (mask & AnyButtonMask) != 0 && x >= 0 && y >= 0 && x < width && y < height;
  }

  struct PressMatch {
    ::Window window;
    Time time;
    bool found;
  };
  static Bool PressWaiting(Display*, XEvent* event, XPointer data) {
    auto* match = reinterpret_cast<PressMatch*>(data);
    if (event->type == ButtonPress && event->xbutton.window == match->window &&
        event->xbutton.time == match->time)
      match->found = true;
    return False;
  }

  SDL_Window* window_;
  Display* display_;
  ::Window xwindow_;
  Atom protocols_;
  Atom take_focus_;
  std::deque<Time> presses_;         // the times of the last presses on the window
  bool keep_system_events_ = false;  // SDL_SYSWMEVENT was asked for before
  SDL_EventFilter previous_filter_ = nullptr;
  void* previous_data_ = nullptr;
};

// Where SDL's own behaviour is all there is: no offer is ever reported.
class NoFocusKeeper final : public FocusKeeper {};

}  // namespace

std::unique_ptr<FocusKeeper> KeepFocusOffTheDial(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return std::make_unique<NoFocusKeeper>();
  return std::make_unique<X11FocusKeeper>(window, info.info.x11.display, info.info.x11.window);
}

}  // namespace vestrano
