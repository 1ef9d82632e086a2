// POSIX: no window system holds the main thread in a move loop. A hang-up ends the clock as a
// termination request does (SDL turns that into a quit event, so a hang-up queues the same event
// behind whatever the window system sent before it). On X11, a drag asked of the window manager
// from a click already let go is called off: SDL asks for the move on the button's press, and
// a window manager that takes the pointer only after the release waits for a release that never
// comes, the window following the pointer until the next click, which it eats.
#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>

#include "app/window_hooks.h"

namespace vestrano {
namespace {

volatile std::sig_atomic_t hung_up = 0;

extern "C" void OnHangUp(int) { hung_up = 1; }

// The hang-up handler while the hooks live. A hang-up ignored from the start (nohup) stays so.
class HangUpHandler {
 public:
  HangUpHandler() {
    struct sigaction action = {};
    action.sa_handler = OnHangUp;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGHUP, nullptr, &previous_) == 0 && previous_.sa_handler != SIG_IGN &&
                 sigaction(SIGHUP, &action, nullptr) == 0;
  }
  ~HangUpHandler() {
    if (installed_) sigaction(SIGHUP, &previous_, nullptr);
  }
  HangUpHandler(const HangUpHandler&) = delete;
  HangUpHandler& operator=(const HangUpHandler&) = delete;

  // True once for a hang-up that came since the last call.
  bool Take() {
    if (hung_up == 0) return false;
    hung_up = 0;
    return true;
  }

 private:
  struct sigaction previous_ = {};
  bool installed_ = false;
};

// The window manager's move, as the EWMH asks: _NET_WM_MOVERESIZE_CANCEL for a drag whose release
// it may have missed.
constexpr long MoveResizeCancel = 11;

class PosixHooks final : public WindowHooks {
 public:
  explicit PosixHooks(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
      display_ = info.info.x11.display;
      window_ = info.info.x11.window;
    }
  }

  void AfterPump() override {
    if (hangup_.Take()) {
      SDL_Event quit = {};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
    if (drag_asked_ && !ButtonHeld()) {
      drag_asked_ = false;
      CancelMove();
    }
  }

  void DragAsked() override { drag_asked_ = display_ != nullptr; }

 private:
  // Whether a mouse button is held now, as the server tells: once none is, the window manager's
  // move has either seen the release and ended, when a cancel after it does nothing, or missed it.
  bool ButtonHeld() const {
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &x, &y, &mask))
      return false;
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
  }

  void CancelMove() {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[2] = MoveResizeCancel;
    event.xclient.data.l[3] = Button1;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  HangUpHandler hangup_;
  Display* display_ = nullptr;
  ::Window window_ = 0;
  bool drag_asked_ = false;
};

}  // namespace

std::unique_ptr<WindowHooks> HookWindow(SDL_Window* window, HookActions) {
  return std::make_unique<PosixHooks>(window);
}

}  // namespace vestrano
