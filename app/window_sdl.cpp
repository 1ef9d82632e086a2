// The instrument window over SDL2 (see window.h). Pairs with display/sprite_layer_sdl.cpp,
// which draws into it, and window_style_*.cpp for what SDL leaves to the platform.
//
// SDL places and reports the client area; the clock saves the outer frame's corner, so the
// frame's border sizes are added on the way in and taken off on the way out
// (window_placement.h, which also keeps any saved corner within what SDL and the window system
// can place).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "app/dial_input_sdl.h"
#include "app/display_fit.h"
#include "app/press_zones.h"
#include "app/screen_changes.h"
#include "app/window.h"
#include "app/window_events_sdl.h"
#include "app/window_focus.h"
#include "app/window_hooks.h"
#include "app/window_placement.h"
#include "app/window_style.h"
#include "assets/embedded_assets.h"
#include "core/gauge_state.h"
#include "display/picture_decoder.h"
#include "display/sprite_layer_sdl.h"

namespace vestrano {
namespace {

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

Borders FrameBorders(SDL_Window* window) {
  Borders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
  return b;
}

void SetIcon(SDL_Window* window) {
  DecodedPicture icon = DecodePicture(assets::IconPng());
  if (icon.Empty()) return;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(SDL_CreateRGBSurfaceWithFormatFrom(
      icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32));
  if (surface) SDL_SetWindowIcon(window, surface.get());  // SDL copies the pixels
}

// How long after a change of the displays a move that the user's move loop does not account for
// is taken as the window system's: Windows and X11 window managers move the windows off a
// display that went away at once, or within a second or so.
constexpr Uint64 DisplaySettle_ms = 2000;

class SdlWindow final : public Window {
 public:
  // Where the displays are: as `displays` tells, or the window system beyond SDL, or SDL.
  SdlWindow(SDL_Window* window, int side, const DisplaySource* displays)
      : window_(window),
        side_(side),
        screens_(WatchScreens(window)),
        displays_(displays   ? displays
                  : screens_ ? static_cast<const DisplaySource*>(screens_.get())
                             : &sdl_displays_),
        focus_(KeepFocusOffTheDial(window)) {}
  ~SdlWindow() override {
    hooks_.reset();    // installed after the watch: the window procedure back to the watch's
    watch_.reset();    // the window procedure back to SDL's
    surface_.reset();  // textures and renderer before the window
  }

  void SetBackground(Rgb colour) override { PaintBackground(window_.get(), colour); }

  SpriteLayer* OpenSurface() override {
    if (!surface_) surface_ = SdlSpriteLayer::Open(window_.get());
    return surface_.get();
  }

  void KeepOnTop() override { KeepAboveOthers(window_.get()); }

  std::int32_t NextEvent() override {
    SDL_Event event;
    const bool taken = in_move_loop_ ? TakeQueuedInMoveLoop(event) : PollAndHook(event);
    // Looked at after SDL has taken the window system's messages: a move that Windows makes
    // for a display that went away comes in the same pump as the news of it.
    if ((watch_ && watch_->TakeDisplayChange()) || (screens_ && screens_->TakeChange())) {
      // A drag that ended in the same pump is the builder's, whichever came first: its place is
      // the one to keep, not one to bring the window back from.
      if (watch_ && watch_->TakeUserMove()) {
        builders_ = OuterPosition();
        user_move_pending_ = true;
      }
      FollowDisplays();
    }
    if (Settling() && DraggedNow()) held_on_window_ = true;
    if (!taken) return EventNone;
    if (const int turns = input_.Take(event, side_)) Resize(SideAfterWheel(side_, turns));
    if (const int side = SideAfterSizeChange(event)) side_ = side;
    if (DisplaysChanged(event)) FollowDisplays();
    const std::int32_t code = EventCode(event);
    return code == EventMoved ? TakeMove() : code;
  }

  void TakeDialPresses() override { input_.TakePresses(); }

  std::uint8_t NextDialPress() override { return input_.NextPress(); }

  void RunWhileHeld(std::function<void()> pass) override { pass_in_move_loop_ = std::move(pass); }

  void OnSessionEnd(std::function<void(bool)> end) override { session_end_ = std::move(end); }

  WindowPosition OuterPosition() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_.get(), &x, &y);
    const Borders b = FrameBorders(window_.get());
    return {OuterCoordinate(x, b.left), OuterCoordinate(y, b.top)};
  }

  int Side() const override { return side_; }

  SDL_Window* Native() const { return window_.get(); }

  // Anywhere on a window without a frame is where it is dragged from, but for the buttons while
  // they take presses: the window system moves it, and reports the move as a moved event.
  static SDL_HitTestResult DragAnywhere(SDL_Window*, const SDL_Point* point, void* data) {
    auto* self = static_cast<SdlWindow*>(data);
    if (self && self->input_.TakingPresses() &&
        ButtonAt(point->x, point->y, self->side_) != ButtonNone)
      return SDL_HITTEST_NORMAL;
    if (self && self->hooks_) self->hooks_->DragAsked();
    return SDL_HITTEST_DRAGGABLE;
  }

  // From opening on: the window system's move loop and the session's end take the clock in.
  void Hook() {
    HookActions actions;
    actions.pass_in_move_loop = [this] { PassInMoveLoop(); };
    actions.session_end = [this] { EndSession(); };
    hooks_ = HookWindow(window_.get(), std::move(actions));
  }

  // Opening: the place the window is shown at for the builder's, and from then on what tells
  // the builder's moves from the window system's.
  void Place(WindowPosition builders) {
    builders_ = builders;
    const WindowPosition placed = PlaceOnDisplays(builders, Outline(), displays_->Displays());
    const bool corner_asked = FramePlacedWhereAsked();
    if (!corner_asked || placed.left != builders.left || placed.top != builders.top) {
      // Before it is shown, X11 knows no frame yet, and puts the frame's corner where asked.
      const Borders frame = corner_asked ? Borders{} : FrameBorders(window_.get());
      if (const std::optional<ClientCorner> client = ClientCornerFor(placed, frame))
        SDL_SetWindowPosition(window_.get(), client->x, client->y);
    }
    SDL_ShowWindow(window_.get());
    // Shown, the frame is known everywhere (X11 tells it in an event): the whole of it goes on
    // the display too.
    if (placed.left != builders.left || placed.top != builders.top) {
      SDL_PumpEvents();
      const WindowPosition whole = PlaceOnDisplays(builders, Outline(), displays_->Displays());
      const WindowPosition now = OuterPosition();
      if (whole.left != now.left || whole.top != now.top) MoveTo(whole);
    }
    DropQueuedMoves();
    // Left to the window system, its choice is the place to keep.
    if (builders.left == PositionUnset || builders.top == PositionUnset)
      builders_ = OuterPosition();
    watch_ = WatchMoves(window_.get());
  }

 private:
  WindowOutline Outline() const { return {side_, FrameBorders(window_.get())}; }

  // SDL's next event, after the window system's messages have been taken in; then what came
  // with them that SDL does not act on.
  bool PollAndHook(SDL_Event& event) {
    SDL_PumpEvents();
    if (hooks_) hooks_->AfterPump();
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
  }

  // Inside the window system's move loop, which takes the messages itself: only what SDL has
  // already queued, and never a close request, which waits until the loop has ended and the
  // frame loop can end with it.
  static bool TakeQueuedInMoveLoop(SDL_Event& event) {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    if (EventCode(next) == EventCloseRequest) return false;
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, next.type, next.type) == 1;
  }

  void PassInMoveLoop() {
    if (!pass_in_move_loop_ || in_move_loop_) return;
    in_move_loop_ = true;
    pass_in_move_loop_();
    in_move_loop_ = false;
  }

  // The moves still queued are taken as the frame loop would take them, so that the place the
  // builder left the window at is the one saved.
  void EndSession() {
    bool builder_moved = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
      if (event.window.event == SDL_WINDOWEVENT_MOVED && TakeMove() == EventMoved)
        builder_moved = true;
    }
    if (session_end_) session_end_(builder_moved);
  }

  // The window system keeps the top-left corner where it is. What it gives may be less than
  // what was asked (a window manager's cap, or SDL's own limits): that is the side in effect.
  void Resize(int side) {
    if (side == side_) return;
    SDL_SetWindowSize(window_.get(), side, side);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    side_ = std::min(width, height);
  }

  // A moved event: the builder's, unless it came just after the displays changed and not from
  // the user's own move loop.
  std::int32_t TakeMove() {
    const bool user =
        (watch_ && watch_->TakeUserMove()) || DraggedNow() || held_on_window_ || user_move_pending_;
    held_on_window_ = false;
    user_move_pending_ = false;
    const bool settling = Settling();
    if (settling && !user) return EventMovedBySystem;
    builders_ = OuterPosition();
    return EventMoved;
  }

  bool Settling() const {
    return displays_changed_ms_ && SDL_GetTicks64() - *displays_changed_ms_ < DisplaySettle_ms;
  }

  // Whether a mouse button is held with the pointer on the window, frame and all: the builder
  // drags it. Where the window system does not tell its move loop apart (X11), this is what
  // tells the builder's moves from its own; a window manager may report the move only once the
  // button is let go, so a hold seen while the displays settle counts for the next move.
  bool DraggedNow() const {
    int x = 0, y = 0;
    if (SDL_GetGlobalMouseState(&x, &y) == 0) return false;
    const WindowPosition outer = OuterPosition();
    const WindowOutline outline = Outline();
    const std::int64_t width =
        std::int64_t{outline.frame.left} + outline.side + outline.frame.right;
    const std::int64_t height =
        std::int64_t{outline.frame.top} + outline.side + outline.frame.bottom;
    return x >= outer.left && x - std::int64_t{outer.left} < width && y >= outer.top &&
           y - std::int64_t{outer.top} < height;
  }

  void FollowDisplays() {
    displays_changed_ms_ = SDL_GetTicks64();
    held_on_window_ = false;  // only a hold since this change tells of a drag
    const std::optional<WindowPosition> to =
        PlaceAfterDisplayChange(builders_, OuterPosition(), Outline(), displays_->Displays());
    if (to) {
      MoveTo(*to);
      DropQueuedMoves();
    }
  }

  void MoveTo(WindowPosition outer) {
    if (const std::optional<ClientCorner> client =
            ClientCornerFor(outer, FrameBorders(window_.get())))
      SDL_SetWindowPosition(window_.get(), client->x, client->y);
  }

  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  int side_;
  std::unique_ptr<SdlSpriteLayer> surface_;
  SdlDisplays sdl_displays_;
  std::unique_ptr<ScreenWatch> screens_;  // the window system's word beyond SDL's, where it has any
  const DisplaySource* displays_;
  WindowPosition builders_;  // the builder's place, which display changes bring the window back to
  std::optional<Uint64> displays_changed_ms_;  // SDL's ticks at the last change of the displays
  bool held_on_window_ = false;     // a button held on the window seen since the last move
  bool user_move_pending_ = false;  // the move loop's move, taken before the displays were followed
  std::unique_ptr<MoveWatch> watch_;
  std::unique_ptr<WindowHooks> hooks_;
  std::function<void()> pass_in_move_loop_;
  bool in_move_loop_ = false;  // a pass run from inside the window system's move loop
  std::function<void(bool)> session_end_;
  SdlDialInput input_{window_.get()};
  // Made before the move watch and ended after it: on Windows both sit in front of SDL's window
  // procedure, and each puts back the one it found.
  std::unique_ptr<FocusKeeper> focus_;
};

}  // namespace

std::unique_ptr<Window> OpenWindow(WindowPosition position, const std::string& title,
                                   WindowShape shape, const DisplaySource* displays) {
  // The window is made hidden, trimmed, placed, and only then shown, so that it never appears
  // anywhere but at its place: the saved corner, or where the dial is kept on a display (Place).
  // It is made with the client area at the saved corner and then, where the window system
  // places client areas, moved by the frame's size: the frame is known once the window exists,
  // shown or not.
  const std::optional<ClientCorner> opening = ClientCornerFor(position, Borders{});
  const int x = opening ? opening->x : SDL_WINDOWPOS_UNDEFINED;
  const int y = opening ? opening->y : SDL_WINDOWPOS_UNDEFINED;
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP;
  if (!shape.framed) flags |= SDL_WINDOW_BORDERLESS;
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  // Made for OpenGL from the start: SDL would otherwise re-create the window for its renderer.
  if (driver && SDL_strcasecmp(driver, "opengl") == 0) flags |= SDL_WINDOW_OPENGL;
  SDL_Window* raw = SDL_CreateWindow(title.c_str(), x, y, shape.side, shape.side, flags);
  if (!raw) return nullptr;
  auto window = std::make_unique<SdlWindow>(raw, shape.side, displays);
  RemoveMinimiseMaximise(raw);
  if (!shape.framed) SDL_SetWindowHitTest(raw, SdlWindow::DragAnywhere, window.get());
  SetIcon(raw);
  window->Place(position);
  window->Hook();
  return window;
}

void ShowMessageBox(Window* owner, const std::string& title, const std::string& text) {
  const auto* sdl_owner = dynamic_cast<const SdlWindow*>(owner);
  SDL_Window* native = sdl_owner ? sdl_owner->Native() : nullptr;
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), native) != 0)
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());  // no screen for the box
}

}  // namespace vestrano
