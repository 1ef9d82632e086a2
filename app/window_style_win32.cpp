// Win32: the window keeps its caption, system menu and close box, or without a frame its system
// menu alone; the minimise and maximise boxes go. SDL answers WM_ERASEBKGND itself, so the
// background is painted directly once.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include "app/window_style.h"

namespace vestrano {
namespace {

HWND NativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
    return nullptr;
  return info.info.win.window;
}

}  // namespace

void RemoveMinimiseMaximise(SDL_Window* window) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return;
  LONG style = GetWindowLong(hwnd, GWL_STYLE) & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME);
  // A window without a frame (a popup) keeps the system menu all the same: no caption shows it,
  // but the taskbar's window menu and its Close come from it.
  if ((style & WS_CAPTION) == 0) style |= WS_SYSMENU;
  SetWindowLong(hwnd, GWL_STYLE, style);
  // The frame is cached until it is told to change.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void PaintBackground(SDL_Window* window, Rgb colour) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
  if (brush) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
  }
  ReleaseDC(hwnd, dc);
}

// The window under the pointer is the clock's own, and the pointer is within its client area.
PointerState PointerNow(SDL_Window* window) {
  PointerState pointer;
  pointer.control_held = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  HWND hwnd = NativeWindow(window);
  POINT at;
  if (!hwnd || !GetCursorPos(&at)) return pointer;
  HWND under = WindowFromPoint(at);
  RECT client;
  pointer.over_client = under && GetAncestor(under, GA_ROOT) == hwnd &&
                        GetClientRect(hwnd, &client) && ScreenToClient(hwnd, &at) &&
                        PtInRect(&client, at);
  return pointer;
}

// SDL places the client area of a new window where it was asked.
bool FramePlacedWhereAsked() { return false; }

// SDL records its on-top flag at creation but applies it only when it places the window itself
// or the pointer enters it: a window opened where Windows chooses would stay below the
// simulator until then. And a second SDL_SetWindowAlwaysOnTop does nothing, since SDL's record
// already says on top. So it is asked of Windows directly.
void KeepAboveOthers(SDL_Window* window) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return;
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// Sits in front of SDL's window procedure: WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE are sent, never
// posted, so SDL's message hook never sees them, and SDL answers WM_DISPLAYCHANGE only for
// displays added or removed, not for a new arrangement, size or taskbar.
class Win32MoveWatch final : public MoveWatch {
 public:
  explicit Win32MoveWatch(HWND hwnd) : hwnd_(hwnd) {
    SetPropW(hwnd_, PropertyName, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  }
  ~Win32MoveWatch() override {
    if (previous_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(hwnd_, PropertyName);
  }
  Win32MoveWatch(const Win32MoveWatch&) = delete;
  Win32MoveWatch& operator=(const Win32MoveWatch&) = delete;

  bool TakeUserMove() override {
    // A move taken while the loop runs (the clock's passes go on inside it) is the loop's end's
    // new start: only a move after it is one still to be taken when the loop ends.
    if (in_move_loop_) GetWindowRect(hwnd_, &loop_start_);
    const bool user = in_move_loop_ || user_moved_;
    user_moved_ = false;
    return user;
  }
  bool TakeDisplayChange() override {
    const bool changed = displays_changed_;
    displays_changed_ = false;
    return changed;
  }

 private:
  static constexpr const wchar_t* PropertyName = L"VestranoMoveWatch";

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Win32MoveWatch*>(GetPropW(hwnd, PropertyName));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_ENTERSIZEMOVE:
        self->in_move_loop_ = true;
        GetWindowRect(hwnd, &self->loop_start_);
        break;
      case WM_EXITSIZEMOVE: {
        // A click on the title bar (or, frameless, on the dial) runs the move loop without a
        // move, and a drag's moves may all have been taken inside the loop: left standing, that
        // mark would make the window system's next move the user's.
        RECT now{};
        GetWindowRect(hwnd, &now);
        self->in_move_loop_ = false;
        self->user_moved_ = now.left != self->loop_start_.left || now.top != self->loop_start_.top;
        break;
      }
      case WM_DISPLAYCHANGE:
        self->displays_changed_ = true;
        break;
      case WM_SETTINGCHANGE:
        if (wparam == SPI_SETWORKAREA) self->displays_changed_ = true;
        break;
      default:
        break;
    }
    return CallWindowProcW(self->previous_, hwnd, message, wparam, lparam);
  }

  HWND hwnd_;
  WNDPROC previous_ = nullptr;
  bool in_move_loop_ = false;
  RECT loop_start_{};  // where the move loop began, or where the last move taken in it left it
  bool user_moved_ = false;
  bool displays_changed_ = false;
};

class NoMoveWatch final : public MoveWatch {
 public:
  bool TakeUserMove() override { return false; }
  bool TakeDisplayChange() override { return false; }
};

}  // namespace

std::unique_ptr<MoveWatch> WatchMoves(SDL_Window* window) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return std::make_unique<NoMoveWatch>();
  return std::make_unique<Win32MoveWatch>(hwnd);
}

}  // namespace vestrano
