// The window manager's offer of the keyboard (WM_TAKE_FOCUS) as the X window system delivers it:
// an offer that arrives once the window is no longer on the screen is refused by the server, and
// the clock goes on.
#include <gtest/gtest.h>

#include "app/window.h"
#include "display/sprite_layer_sdl.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace vestrano {
namespace {

struct X11Window {
  Display* display = nullptr;
  ::Window window = 0;
};

X11Window NativeOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

// The one window this process opened.
SDL_Window* OnlyWindow() {
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  return nullptr;
}

// An offer as a window manager sends it, for the activation of a taskbar (no press behind it).
void Offer(const X11Window& to) {
  XEvent offer{};
  offer.xclient.type = ClientMessage;
  offer.xclient.window = to.window;
  offer.xclient.message_type = XInternAtom(to.display, "WM_PROTOCOLS", False);
  offer.xclient.format = 32;
  offer.xclient.data.l[0] = static_cast<long>(XInternAtom(to.display, "WM_TAKE_FOCUS", False));
  offer.xclient.data.l[1] = CurrentTime;
  XSendEvent(to.display, to.window, False, NoEventMask, &offer);
}

// Minimised by the builder while the window manager's offer was on its way: the answer reaches
// a window that is not viewable. Xlib's default handler would end the process for the server's
// refusal (BadMatch), as a stress run of the screen tests once showed.
TEST(FocusOfferScreen, AnOfferAnsweredAfterTheWindowWasHiddenLeavesTheClockRunning) {
  SdlVideo video;
  ASSERT_TRUE(video.Ready());
  auto window = OpenWindow({120, 60}, "Vestrano focus offer", {300, true});
  ASSERT_TRUE(window && window->OpenSurface());
  SDL_Window* sdl_window = OnlyWindow();
  const X11Window native = NativeOf(sdl_window);
  if (!native.display) GTEST_SKIP() << "not an X11 window";

  SDL_HideWindow(sdl_window);
  XSync(native.display, False);  // unmapped on the server
  Offer(native);
  // Sent on the window's own connection: once the server has answered, the offer is in its
  // queue, and one pump hands it to the clock.
  XSync(native.display, False);
  while (window->NextEvent() != EventNone) {
  }
  SDL_PumpEvents();
  XSync(native.display, False);  // the refusal, if any, reaches its handler here

  SDL_ShowWindow(sdl_window);
  while (window->NextEvent() != EventNone) {
  }
  EXPECT_EQ(window->NextEvent(), EventNone);
}

}  // namespace
}  // namespace vestrano
