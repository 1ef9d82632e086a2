// simpeer on Windows: a hidden top-level window of class "UIPCMAIN" (or "FS98MAIN") that answers
// the registered "FsasmLib:IPC" message like the simulator's server: atom -> area name ->
// OpenFileMappingA -> MapViewOfFile -> records handled -> answer. Console keys or --script
// commands arrive on a second thread; both threads share the peer state under one lock.
#include <conio.h>
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "link/link_transport.h"
#include "link/local_endpoint.h"
#include "tools/simpeer/simpeer.h"

namespace vestrano {
namespace {

constexpr UINT_PTR kStatusTimer = 1;

struct PeerWindow {
  explicit PeerWindow(PeerState& state) : peer(state) {}
  PeerState& peer;
  UINT message = 0;
  std::mutex lock;
  std::condition_variable hang_changed;
  bool quitting = false;
  std::uint64_t messages_then = 0;
  std::uint64_t rate = 0;
  DWORD second_start_ms = 0;
};

std::uint32_t ServeBatch(PeerState& peer, ATOM atom) {
  char name[LinkMaxAreaName + 1] = {};
  const UINT length = GlobalGetAtomNameA(atom, name, sizeof name);
  if (length == 0 || !IsAreaName(std::string_view(name, length))) return 0;
  const HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return 0;
  // Mapping exactly the area's size fails for a smaller object, so nothing past it is touched.
  void* base = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, LinkAreaBytes);
  std::uint32_t answer = 0;
  if (base != nullptr) {
    answer = peer.HandleBatch(std::span<std::byte>(static_cast<std::byte*>(base), LinkAreaBytes));
    UnmapViewOfFile(base);
  }
  CloseHandle(mapping);
  return answer;
}

LRESULT HandleLinkMessage(PeerWindow& window, WPARAM atom) {
  std::unique_lock guard(window.lock);
  if (window.peer.Hanging()) {
    // Hung: the sender times out; once released, the stale message is answered untouched.
    window.hang_changed.wait(guard, [&] { return !window.peer.Hanging() || window.quitting; });
    return 0;
  }
  return static_cast<LRESULT>(ServeBatch(window.peer, static_cast<ATOM>(atom)));
}

void ShowStatus(PeerWindow& window) {
  const std::lock_guard guard(window.lock);
  const DWORD now = GetTickCount();
  if (now - window.second_start_ms >= 1000) {
    window.rate = window.peer.Messages() - window.messages_then;
    window.messages_then = window.peer.Messages();
    window.second_start_ms = now;
  }
  if (!window.peer.Options().script) {
    std::printf("\r%s   ", window.peer.StatusLine(window.rate).c_str());
    std::fflush(stdout);
  }
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* window = reinterpret_cast<PeerWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (window != nullptr && window->message != 0 && message == window->message) {
    return HandleLinkMessage(*window, wparam);
  }
  if (window != nullptr && message == WM_TIMER && wparam == kStatusTimer) {
    ShowStatus(*window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The input thread: script lines or console keys; asks the window to close at the end.
void ReadInput(PeerWindow& window, HWND hwnd) {
  bool quit = false;
  if (window.peer.Options().script) {
    std::string line;
    while (!quit && std::getline(std::cin, line)) {
      std::string answer;
      {
        const std::lock_guard guard(window.lock);
        answer = window.peer.RunCommand(line, quit);
      }
      window.hang_changed.notify_all();
      std::printf("%s\n", answer.c_str());
      std::fflush(stdout);
    }
  } else {
    while (!quit) {
      const int key = _getch();
      const std::lock_guard guard(window.lock);
      quit = !window.peer.HandleKey(static_cast<char>(key));
    }
  }
  {
    const std::lock_guard guard(window.lock);
    window.quitting = true;
  }
  window.hang_changed.notify_all();
  PostMessageA(hwnd, WM_CLOSE, 0, 0);
}

// Says why simpeer cannot serve, and returns the exit code. Started by a double-click, simpeer
// has a console of its own, which closes the moment simpeer ends and takes the reason with it:
// then, and only then, it waits for a key. From a terminal, which keeps its console, or with its
// input redirected (scripts, tests), it never waits.
int Refuse(const std::string& reason) {
  std::fprintf(stderr, "simpeer: %s\n", reason.c_str());
  DWORD attached[2];
  DWORD mode = 0;
  if (GetConsoleProcessList(attached, 2) == 1 &&
      GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) {
    std::fprintf(stderr, "Press any key to close this window.\n");
    _getch();
  }
  return 1;
}

}  // namespace

int RunPeer(const PeerOptions& options) {
  const char* class_name = options.window_class.c_str();
  if (FindWindowExA(nullptr, nullptr, class_name, nullptr) != nullptr)
    return Refuse("another window of class " + options.window_class + " is running");
  PeerState peer(options);
  PeerWindow window(peer);
  window.message = RegisterWindowMessageA("FsasmLib:IPC");
  window.second_start_ms = GetTickCount();
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = class_name;
  if (window.message == 0 || RegisterClassA(&window_class) == 0)
    return Refuse("cannot register the window class or the message");
  // A top-level window (never shown), so that FindWindowExA without a parent finds it.
  const HWND hwnd = CreateWindowExA(0, class_name, "simpeer", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                    nullptr, window_class.hInstance, &window);
  if (hwnd == nullptr) return Refuse("cannot create the window");
  SetTimer(hwnd, kStatusTimer, 250, nullptr);
  if (options.script) {
    std::printf("ready\n");
    std::fflush(stdout);
  }
  std::thread(ReadInput, std::ref(window), hwnd).detach();
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (!options.script) std::printf("\n");
  // The input thread may still be blocked reading; the process ends here without it.
  std::fflush(stdout);
  ExitProcess(0);
}

}  // namespace vestrano
