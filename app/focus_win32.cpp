// Win32: Windows asks a window whether a press activates it (WM_MOUSEACTIVATE for the mouse,
// WM_POINTERACTIVATE for a finger or a pen); a press on the client area (the dial) is answered
// "no", one on the title bar is left to activate the window as usual, and so are the taskbar and
// Alt+Tab, which never ask. Without a frame, a drag on the dial runs the move loop directly:
// DefWindowProc would activate the window before moving it.
//
// Under Wine the window manager's offer of the keyboard comes as a WM_MOUSEACTIVATE too, with a
// hit-test code of the caption or the menu whatever was clicked: where the pointer is decides.
// Told "no", Wine then gives the keyboard to the thread's last focused window, which may be this
// one: for that moment the window declares itself unable to take it (WS_EX_NOACTIVATE), and
// drops the declaration at the next message. WS_EX_APPWINDOW keeps its taskbar button through it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>
#include <windowsx.h>

#include "app/window_focus.h"

namespace vestrano {
namespace {

// Windows 8 and later; defined here for the older headers.
constexpr UINT PointerActivateMessage = 0x024B;  // WM_POINTERACTIVATE
constexpr LRESULT PointerNoActivate = 3;         // PA_NOACTIVATE

HWND NativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
    return nullptr;
  return info.info.win.window;
}

// Whether the screen point lies on the window's client area.
bool OnClientArea(HWND hwnd, POINT at) {
  RECT client{};
  return GetClientRect(hwnd, &client) && ScreenToClient(hwnd, &at) && PtInRect(&client, at);
}

bool PointerOnClientArea(HWND hwnd) {
  POINT at{};
  return GetCursorPos(&at) && OnClientArea(hwnd, at);
}

// Whether a hit-test code names the dial: the client area, or without a frame the caption that
// the dial is dragged by.
bool HitOnDial(HWND hwnd, WORD hit) {
  const bool framed = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
  return hit == HTCLIENT || (hit == HTCAPTION && !framed);
}

class Win32FocusKeeper final : public FocusKeeper {
 public:
  explicit Win32FocusKeeper(HWND hwnd)
      : hwnd_(hwnd), allow_message_(RegisterWindowMessageW(L"VestranoAllowActivation")) {
    SetWindowLongW(hwnd_, GWL_EXSTYLE, GetWindowLongW(hwnd_, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    SetPropW(hwnd_, PropertyName, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  }
  ~Win32FocusKeeper() override {
    if (previous_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(hwnd_, PropertyName);
    AllowActivation();
  }
  Win32FocusKeeper(const Win32FocusKeeper&) = delete;
  Win32FocusKeeper& operator=(const Win32FocusKeeper&) = delete;

 private:
  static constexpr const wchar_t* PropertyName = L"VestranoFocusKeeper";

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Win32FocusKeeper*>(GetPropW(hwnd, PropertyName));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_MOUSEACTIVATE:
        // Off the dial (the title bar, the frame) the press activates, whatever code it comes
        // with: DefWindowProc would leave a caption's press to WM_NCLBUTTONDOWN, which the
        // window manager's own title bar never sends.
        return PointerOnClientArea(hwnd) ? self->Refuse(MA_NOACTIVATE) : MA_ACTIVATE;
      case PointerActivateMessage:
        if (HitOnDial(hwnd, HIWORD(wparam))) return self->Refuse(PointerNoActivate);
        break;
      case WM_NCLBUTTONDOWN:
        if (wparam == HTCAPTION &&
            OnClientArea(hwnd, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) {
          SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
          return 0;
        }
        break;
      default:
        if (message == self->allow_message_) {
          self->AllowActivation();
          return 0;
        }
        break;
    }
    return CallWindowProcW(self->previous_, hwnd, message, wparam, lparam);
  }

  LRESULT Refuse(LRESULT answer) {
    const LONG style = GetWindowLongW(hwnd_, GWL_EXSTYLE);
    if ((style & WS_EX_NOACTIVATE) == 0) {
      SetWindowLongW(hwnd_, GWL_EXSTYLE, style | WS_EX_NOACTIVATE);
      PostMessageW(hwnd_, allow_message_, 0, 0);
    }
    return answer;
  }

  void AllowActivation() {
    const LONG style = GetWindowLongW(hwnd_, GWL_EXSTYLE);
    if (style & WS_EX_NOACTIVATE) SetWindowLongW(hwnd_, GWL_EXSTYLE, style & ~WS_EX_NOACTIVATE);
  }

  HWND hwnd_;
  UINT allow_message_;
  WNDPROC previous_ = nullptr;
};

class NoFocusKeeper final : public FocusKeeper {};

}  // namespace

std::unique_ptr<FocusKeeper> KeepFocusOffTheDial(SDL_Window* window) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return std::make_unique<NoFocusKeeper>();
  return std::make_unique<Win32FocusKeeper>(hwnd);
}

}  // namespace vestrano
