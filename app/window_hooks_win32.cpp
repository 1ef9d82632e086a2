// Win32: sits in front of the window procedure (SDL's, behind the move watch of
// window_style_win32.cpp). SDL 2.26 ignores WM_ENDSESSION, after which Windows ends the process
// without a close request: the clock saves in the message itself.
//
// Frame passes run from a timer inside Windows' modal move loop were tried, and left out: under
// Wine a frameless drag's loop then kept the clock from ending at its close request. While the
// loop holds the main thread (a press held on the title bar or the frameless dial), the frame
// loop waits.
#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <utility>

#include "app/window_hooks.h"

namespace vestrano {
namespace {

HWND NativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
    return nullptr;
  return info.info.win.window;
}

class Win32Hooks final : public WindowHooks {
 public:
  Win32Hooks(HWND hwnd, HookActions actions) : hwnd_(hwnd), actions_(std::move(actions)) {
    SetPropW(hwnd_, PropertyName, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  }
  ~Win32Hooks() override {
    if (previous_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(hwnd_, PropertyName);
  }
  Win32Hooks(const Win32Hooks&) = delete;
  Win32Hooks& operator=(const Win32Hooks&) = delete;

  void AfterPump() override {}
  void DragAsked() override {}

 private:
  static constexpr const wchar_t* PropertyName = L"VestranoWindowHooks";

  LRESULT Forward(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcW(previous_, hwnd, message, wparam, lparam);
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ENDSESSION:
        // The session ends once every program has answered: saved before answering. Then ended
        // at once, as Windows would end it, without unloading the libraries, whose threads
        // (the drawing's among them) are still running.
        if (!wparam) break;
        if (actions_.session_end) actions_.session_end();
        // Answered first: the sender waits on the answer, and ending with its message
        // unanswered can hold the end itself up.
        ReplyMessage(0);
        TerminateProcess(GetCurrentProcess(), 0);
        return 0;
      default:
        break;
    }
    return Forward(hwnd, message, wparam, lparam);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Win32Hooks*>(GetPropW(hwnd, PropertyName));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->Handle(hwnd, message, wparam, lparam);
  }

  HWND hwnd_;
  HookActions actions_;
  WNDPROC previous_ = nullptr;
};

class NoHooks final : public WindowHooks {
 public:
  void AfterPump() override {}
  void DragAsked() override {}
};

}  // namespace

std::unique_ptr<WindowHooks> HookWindow(SDL_Window* window, HookActions actions) {
  HWND hwnd = NativeWindow(window);
  if (!hwnd) return std::make_unique<NoHooks>();
  return std::make_unique<Win32Hooks>(hwnd, std::move(actions));
}

}  // namespace vestrano
