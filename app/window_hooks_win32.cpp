// Win32: sits in front of the window procedure (SDL's, behind the move watch of
// window_style_win32.cpp). A press on the title bar, or on a frameless dial where SDL's hit test
// makes it a caption, runs Windows' modal move loop inside the dispatch of that press, and the
// system menu runs a modal menu loop the same way: the frame loop waits there until the button is
// let go. A timer that only those loops dispatch runs the frame passes meanwhile, each without
// the frame loop's pause, the timer setting the pace instead. SDL 2.26 sets no timer of its own
// there and ignores WM_ENDSESSION, after which Windows ends the process without a close request:
// the clock saves in the message itself.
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

// The frame pace while a modal loop holds the main thread (USER_TIMER_MINIMUM).
constexpr UINT LoopPassPeriod_ms = 10;

class Win32Hooks final : public WindowHooks {
 public:
  Win32Hooks(HWND hwnd, HookActions actions) : hwnd_(hwnd), actions_(std::move(actions)) {
    SetPropW(hwnd_, PropertyName, this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  }
  ~Win32Hooks() override {
    KillTimer(hwnd_, TimerId());
    if (previous_) SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(hwnd_, PropertyName);
  }
  Win32Hooks(const Win32Hooks&) = delete;
  Win32Hooks& operator=(const Win32Hooks&) = delete;

  void AfterPump() override {}
  void DragAsked() override {}

 private:
  static constexpr const wchar_t* PropertyName = L"VestranoWindowHooks";

  UINT_PTR TimerId() const { return reinterpret_cast<UINT_PTR>(this); }

  // A modal loop may begin: the timer runs until the last one open has ended.
  void Enter() {
    if (loops_++ == 0) SetTimer(hwnd_, TimerId(), LoopPassPeriod_ms, nullptr);
  }
  void Leave() {
    if (loops_ > 0 && --loops_ == 0) KillTimer(hwnd_, TimerId());
  }

  LRESULT Forward(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return CallWindowProcW(previous_, hwnd, message, wparam, lparam);
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ENTERSIZEMOVE:
      case WM_ENTERMENULOOP:
        Enter();
        break;
      case WM_EXITSIZEMOVE:
      case WM_EXITMENULOOP:
        Leave();
        break;
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN: {
        // The loop starts inside this message's default handling, before or without
        // WM_ENTERSIZEMOVE (a press held still): covered from the press on.
        Enter();
        const LRESULT result = Forward(hwnd, message, wparam, lparam);
        Leave();
        return result;
      }
      case WM_TIMER:
        if (wparam != TimerId()) break;
        if (loops_ > 0 && actions_.pass_in_move_loop) actions_.pass_in_move_loop();
        // Set again, the next one comes a whole period after this pass ended, not at once: a
        // timer always due keeps Wine's move loop, which drains every message before it looks
        // at the mouse button, from ever seeing the release.
        if (loops_ > 0) SetTimer(hwnd_, TimerId(), LoopPassPeriod_ms, nullptr);
        return 0;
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
  int loops_ = 0;  // modal loops that may be running now, nested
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
