// Win32 side of the Wine test helpers: CreateProcess with pipes, a reader thread per child so
// that a line can be awaited with a limit (anonymous pipes have no timed read), window lookups
// by title, and the atom / shared-memory probes.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/windows/windows_process.h"

namespace vestrano::testing {
namespace {

// "/work/x/y.exe" -> "Z:\work\x\y.exe"; Windows paths pass unchanged.
std::string WindowsPath(const std::string& path) {
  // An empty path passes unchanged too, so Start can still tell that no working directory was
  // given.
  if (path.empty() || path[0] != '/') return path;
  std::string result = "Z:";
  result += path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// Quotes an argument that is empty or holds a space, tab or quote, so that the child gets it back
// as one argument; an empty one left bare would vanish from the command line. Example: a "b"
// becomes "a \"b\"".
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Owns one system handle and closes it when it goes. It cannot be copied, since two owners would
// close the same handle twice. BorrowedConsole::Open can still return one by value, because the
// result is built in place.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  void Reset(HANDLE handle = nullptr) {
    // Null and INVALID_HANDLE_VALUE both mean that nothing is held: CreateFile reports failure
    // with the second, OpenProcess with the first.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace

// What a ChildProcess and its reader thread share. The mutex guards lines, partial and
// output_ended. The struct lives on the heap and never moves, as the reader keeps a plain pointer
// to it; the reader must be joined before it is destroyed.
struct ChildProcess::Handles {
  Handle process;
  Handle input;   // our end of the child's standard input
  Handle output;  // our end of the child's standard output
  std::thread reader;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> lines;
  // Output since the last '\n'. It may span several reads, and only a '\n' turns it into a line.
  std::string partial;
  // Set once, when the pipe can give no more. It ends a wait in ReadLine early; without a reader
  // (StartInOwnConsole) it stays false.
  bool output_ended = false;

  // Body of the reader thread: cuts the child's output into lines until the pipe ends, which
  // happens once every handle to its writing end is closed.
  void ReadOutput() {
    char buffer[512];
    DWORD count = 0;
    // The blocking read is done without the lock, so ReadLine can take queued lines or time out
    // meanwhile.
    while (ReadFile(output.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
      std::lock_guard lock(mutex);
      for (DWORD i = 0; i < count; ++i) {
        if (buffer[i] == '\n') {
          // Looks at partial rather than the buffer, so a "\r\n" split between two reads is still
          // removed whole: "ready\r" and then "\n" gives "ready".
          if (!partial.empty() && partial.back() == '\r') partial.pop_back();
          lines.push_back(partial);
          partial.clear();
        } else {
          partial += buffer[i];
        }
      }
      // Wakes waiters even when no line was completed; ReadLine's condition sends them back to
      // waiting.
      arrived.notify_all();
    }
    std::lock_guard lock(mutex);
    output_ended = true;
    arrived.notify_all();
  }
};

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Makes the two pipes, starts the child on its ends of them, and starts the reader only once the
// process exists. On an early return the Handle owners close whatever was opened, and there is no
// thread to join yet.
std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::string& working_directory) {
  // Makes both ends of each pipe inheritable; our ends are taken out again below.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_input = nullptr;
  HANDLE our_input = nullptr;
  HANDLE our_output = nullptr;
  HANDLE child_output = nullptr;
  if (!CreatePipe(&child_input, &our_input, &inheritable, 0)) return nullptr;
  Handle child_input_owner(child_input);
  auto handles = std::make_unique<Handles>();
  handles->input.Reset(our_input);
  if (!CreatePipe(&our_output, &child_output, &inheritable, 0)) return nullptr;
  // Closes this process's copy of the child's writing end on return. Kept open, it would hold the
  // pipe open after the child has ended, and the reader would never see the end of the output.
  Handle child_output_owner(child_output);
  handles->output.Reset(our_output);
  // The child must not inherit our ends. Holding the writing end of its own input, it would never
  // see that input end when the destructor closes ours.
  SetHandleInformation(our_input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(our_output, HANDLE_FLAG_INHERIT, 0);

  const std::string path = WindowsPath(program);
  std::string command_line = QuoteArgument(path);
  for (const std::string& arg : args) {
    command_line += ' ';
    command_line += QuoteArgument(arg);
  }
  const std::string directory = WindowsPath(working_directory);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  // The child's error text goes wherever this process's own goes; only its standard output is
  // captured.
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // Handle inheritance must be on (TRUE) for the child to get its pipe ends. The command line is
  // passed as a writable buffer, as CreateProcess asks for one.
  if (!CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", path.c_str(), GetLastError());
    return nullptr;
  }
  // Closing the thread's handle does not stop the thread; only the process handle is needed from
  // here on.
  CloseHandle(info.hThread);
  handles->process.Reset(info.hProcess);
  // Moving the unique_ptr below leaves the object where it is, so this pointer stays good until
  // the destructor, which joins the reader first.
  Handles* raw = handles.get();
  handles->reader = std::thread([raw] { raw->ReadOutput(); });
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handles)));
}

// Makes no pipes and no reader: SendLine and Ask fail, and ReadLine waits out its limit and gives
// nothing. Such a child is followed through Wait, Kill, Id and the console functions.
std::unique_ptr<ChildProcess> ChildProcess::StartInOwnConsole(
    const std::string& program, const std::vector<std::string>& args) {
  const std::string path = WindowsPath(program);
  std::string command_line = QuoteArgument(path);
  for (const std::string& arg : args) {
    command_line += ' ';
    command_line += QuoteArgument(arg);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No handles are inherited and no standard handles are named, so the child gets those of its new
  // console.
  if (!CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", path.c_str(), GetLastError());
    return nullptr;
  }
  CloseHandle(info.hThread);
  auto handles = std::make_unique<Handles>();
  handles->process.Reset(info.hProcess);
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handles)));
}

// The id still belongs to this child after it has ended, because the open process handle keeps
// Windows from giving it to another process.
unsigned ChildProcess::Id() const { return GetProcessId(handles_->process.get()); }

ChildProcess::~ChildProcess() {
  // Comes before the wait: the end of its input is what tells a child reading commands to finish.
  // Only one still running after 5 s is killed.
  handles_->input.Reset();
  if (!Wait(std::chrono::seconds(5))) Kill();
  Wait(std::chrono::seconds(10));
  // The child's end is closed once it has ended, so the reader sees the end of its output.
  if (handles_->reader.joinable()) handles_->reader.join();
}

// True only when the whole line went into the pipe. It fails once the child's end is closed, as
// after Kill.
bool ChildProcess::SendLine(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  return WriteFile(handles_->input.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr) &&
         written == text.size();
}

// Returns early when a line is queued or the output has ended. Lines queued before the end are
// still handed out one by one; after them it returns nothing at once.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  std::unique_lock lock(handles_->mutex);
  handles_->arrived.wait_for(lock, limit,
                             [&] { return !handles_->lines.empty() || handles_->output_ended; });
  if (handles_->lines.empty()) return std::nullopt;
  std::string line = std::move(handles_->lines.front());
  handles_->lines.pop_front();
  return line;
}

// The answer is simply the next line in order. Lines the child wrote earlier, such as its "ready",
// must have been read before, or they would be taken for the answer.
std::optional<std::string> ChildProcess::Ask(const std::string& line) {
  if (!SendLine(line)) return std::nullopt;
  return ReadLine(std::chrono::seconds(10));
}

// A limit of 0 only looks. It may be called again after the child has ended and gives the same
// code. Codes above the int range come out negative: 0xC0000005 is -1073741819.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (WaitForSingleObject(handles_->process.get(), static_cast<DWORD>(limit.count())) !=
      WAIT_OBJECT_0) {
    return std::nullopt;
  }
  // Asked only after the process has ended; a running one would report STILL_ACTIVE (259) as if it
  // were its code.
  DWORD code = 0;
  GetExitCodeProcess(handles_->process.get(), &code);
  return static_cast<int>(code);
}

// TerminateProcess returns before the process is gone, hence the wait. Wait then reports 1, the
// code given here.
void ChildProcess::Kill() {
  TerminateProcess(handles_->process.get(), 1);
  WaitForSingleObject(handles_->process.get(), 10000);
}

namespace {

// A window made but not yet shown counts as absent, so a caller that polls goes on waiting until
// it appears.
HWND FindVisibleWindow(const std::string& title) {
  HWND window = FindWindowA(nullptr, title.c_str());
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

}  // namespace

// Looks at least once, even with a limit of 0, then every 50 ms. The facts are one snapshot at the
// first sighting; a caller waiting for one to change, such as topmost, has to call again.
std::optional<WindowFacts> WaitForWindow(const std::string& title,
                                         std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  HWND window = nullptr;
  while ((window = FindVisibleWindow(title)) == nullptr) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  WindowFacts facts;
  RECT client{};
  GetClientRect(window, &client);
  facts.client_width = client.right - client.left;
  facts.client_height = client.bottom - client.top;
  const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
  const LONG_PTR extended = GetWindowLongPtrA(window, GWL_EXSTYLE);
  facts.topmost = (extended & WS_EX_TOPMOST) != 0;
  facts.system_menu = (style & WS_SYSMENU) != 0;
  facts.minimize_box = (style & WS_MINIMIZEBOX) != 0;
  facts.maximize_box = (style & WS_MAXIMIZEBOX) != 0;
  facts.sizing_border = (style & WS_THICKFRAME) != 0;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Both must be set, or a window with a plain
  // border would count as having a title bar.
  facts.caption = (style & WS_CAPTION) == WS_CAPTION;
  RECT outer{};
  GetWindowRect(window, &outer);
  facts.outer_width = outer.right - outer.left;
  facts.outer_height = outer.bottom - outer.top;
  // The window itself is asked first, its class only when the window names no icon.
  facts.big_icon = SendMessageA(window, WM_GETICON, ICON_BIG, 0) != 0 ||
                   GetClassLongPtrA(window, GCLP_HICON) != 0;
  // Windows 10 1607 and later; looked up so that the tests start on any Windows.
  using WindowContextFunction = void*(WINAPI*)(HWND);
  using AwarenessFunction = int(WINAPI*)(void*);
  const HMODULE user = GetModuleHandleA("user32.dll");
  const auto window_context = reinterpret_cast<WindowContextFunction>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetWindowDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<AwarenessFunction>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetAwarenessFromDpiAwarenessContext")));
  // If either function is missing, dpi_awareness keeps its -1.
  if (window_context != nullptr && awareness != nullptr) {
    if (void* context = window_context(window)) facts.dpi_awareness = awareness(context);
  }
  return facts;
}

// Waits for the window to exist, then follows its corner. A corner is recorded when it differs
// from the last one recorded, so a window going from A to B and back to A gives three entries.
std::vector<ScreenCorner> WatchWindowCorners(const std::string& title,
                                             std::chrono::milliseconds limit,
                                             std::chrono::milliseconds span) {
  std::vector<ScreenCorner> seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // No pause between looks: a window shown somewhere and moved at once is there only briefly.
  // Once the window exists, only its state is asked for, the quickest look there is.
  HWND window = nullptr;
  // Takes the window even while hidden, so that the loop below is already watching it when it is
  // first shown.
  while ((window = FindWindowA(nullptr, title.c_str())) == nullptr) {
    if (std::chrono::steady_clock::now() >= deadline) return seen;
    std::this_thread::yield();
  }
  // Until the window is first seen the limit holds; the first sighting then sets the end to span
  // from that moment. With a limit of 30 s and a span of 2 s, a window shown after 5 s is watched
  // until 7 s.
  auto end = deadline;
  while (std::chrono::steady_clock::now() < end) {
    RECT frame{};
    if (IsWindowVisible(window) && GetWindowRect(window, &frame)) {
      if (seen.empty()) end = std::chrono::steady_clock::now() + span;
      const ScreenCorner corner{frame.left, frame.top};
      if (seen.empty() || !(seen.back() == corner)) seen.push_back(corner);
    }
    std::this_thread::yield();
  }
  return seen;
}

namespace {

// Where Wine looks first for the display scale, and where Windows keeps the user's own.
constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kLogPixels = "LogPixels";

}  // namespace

// Reads the old value before writing the new one. If the key cannot be opened or the write fails,
// set_ stays false and the destructor leaves the registry alone.
ScopedDisplayScale::ScopedDisplayScale(unsigned dots_per_inch) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD previous = 0, type = 0, size = sizeof previous;
  had_value_ = RegQueryValueExA(key, kLogPixels, nullptr, &type, reinterpret_cast<BYTE*>(&previous),
                                &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
  previous_ = previous;
  const DWORD value = dots_per_inch;
  set_ = RegSetValueExA(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
}

// Puts back what its own constructor found, so nested scales must end in the reverse order of
// their making, as local objects do.
ScopedDisplayScale::~ScopedDisplayScale() {
  if (!set_) return;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  if (had_value_) {
    const DWORD value = previous_;
    RegSetValueExA(key, kLogPixels, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
  } else {
    // There was no value before, so it is removed again; writing some default would leave a
    // setting behind.
    RegDeleteValueA(key, kLogPixels);
  }
  RegCloseKey(key);
}

// Pixels count from 0: on a 1024 x 768 screen the last one is (1023, 767).
bool MovePointerToTheScreensLastPixel() {
  return SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1) != 0;
}

// The message is only posted: true means it was queued, not that the window has closed.
// ChildProcess::Wait tells when the program has ended.
bool RequestClose(const std::string& title) {
  HWND window = FindWindowA(nullptr, title.c_str());
  return window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0);
}

bool RequestClose(const std::string& title, CloseWay way) {
  HWND window = FindWindowA(nullptr, title.c_str());
  if (window == nullptr) return false;
  switch (way) {
    case CloseWay::CloseMessage:
      return PostMessageA(window, WM_CLOSE, 0, 0);
    case CloseWay::TaskbarClose:
      // Unless the window handles this command itself, its default handling turns it into
      // WM_CLOSE.
      return PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    case CloseWay::AltF4: {
      // As the keyboard delivers it: Alt pressed, then F4 with Alt held (repeat count 1, the
      // key's scan code, bit 29 for Alt). SDL follows Alt through its own key events.
      const auto key = [](UINT vk) { return 1 | (MapVirtualKeyA(vk, MAPVK_VK_TO_VSC) << 16); };
      // Alt must come first, and F4 is posted only if Alt was. With F4's scan code 0x3E its value
      // is 0x203E0001: repeat count 1, the code from bit 16, Alt in bit 29.
      return PostMessageA(window, WM_SYSKEYDOWN, VK_MENU, key(VK_MENU) | (1 << 29)) &&
             PostMessageA(window, WM_SYSKEYDOWN, VK_F4, key(VK_F4) | (1 << 29));
    }
  }
  return false;
}

std::optional<int> HitTestAt(const std::string& title, int x, int y) {
  HWND window = FindVisibleWindow(title);
  if (window == nullptr) return std::nullopt;
  POINT point{x, y};
  // WM_NCHITTEST carries screen coordinates, so the client point is converted first.
  if (!ClientToScreen(window, &point)) return std::nullopt;
  DWORD_PTR answer = 0;
  // The limit of 10 s keeps a window that does not answer from holding up the test for good.
  if (!SendMessageTimeoutA(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y), SMTO_BLOCK, 10000,
                           &answer))
    return std::nullopt;
  return static_cast<int>(answer);
}

// Reads whatever the screen shows at that point, so a window lying over this one is what gets
// read. A point off the screen gives nothing.
std::optional<ScreenColour> ClientPixel(const std::string& title, int x, int y) {
  HWND window = FindVisibleWindow(title);
  if (window == nullptr) return std::nullopt;
  POINT point{x, y};
  if (!ClientToScreen(window, &point)) return std::nullopt;
  // The screen, not the window's own DC: what a frame presented through Direct3D shows.
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return std::nullopt;
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  if (colour == CLR_INVALID) return std::nullopt;
  return ScreenColour{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

bool PaintClient(const std::string& title, int x, int y, int width, int height,
                 ScreenColour colour) {
  HWND window = FindVisibleWindow(title);
  if (window == nullptr) return false;
  HDC dc = GetDC(window);
  if (dc == nullptr) return false;
  HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
  // The right and bottom edges are not painted: x 10 with width 30 fills columns 10 to 39.
  const RECT area{x, y, x + width, y + height};
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  // GDI may hold drawing calls back in a batch; this carries them out before returning, so the
  // caller can rely on the paint being there.
  GdiFlush();
  ReleaseDC(window, dc);
  return true;
}

namespace {

// Handles this thread's messages for `span`, so that its own windows are drawn and go.
void PumpMessagesFor(std::chrono::milliseconds span) {
  // Needed because a window is drawn only while the thread that made it handles its messages; a
  // plain sleep would leave the cover unpainted.
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
}

// Tests the condition before the clock, so it is checked at least once, even with a limit of 0.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(10);
  }
  return true;
}

}  // namespace

// Blocks for the whole span and a little longer. A client rectangle starts at (0, 0), so its right
// and bottom serve as the cover's width and height.
bool CoverClient(const std::string& title, std::chrono::milliseconds span) {
  HWND window = FindVisibleWindow(title);
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client)) return false;
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", "",
                               WS_POPUP | WS_VISIBLE, corner.x, corner.y, client.right,
                               client.bottom, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (cover == nullptr) return false;
  // Brings the cover to the front of the topmost windows too, as the window to be covered may be
  // one of them.
  SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  PumpMessagesFor(span);
  DestroyWindow(cover);
  // Gives the removal time to take effect before the caller looks at what was covered.
  PumpMessagesFor(std::chrono::milliseconds(50));
  return true;
}

namespace {

// The screen's pixels in `area` (screen coordinates), one 0x00RRGGBB value each, row by row;
// empty when they cannot be read.
std::vector<DWORD> ScreenPixels(const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top row first
  format.bmiHeader.biPlanes = 1;
  // At 32 bits a pixel the rows need no padding, so width * height values hold the picture
  // exactly.
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(std::size_t(width) * height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // Made to match the screen, not the memory DC: a fresh memory DC holds a one-colour bitmap, and
  // one matching it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, previous);  // a bitmap selected into a DC cannot be read
  // GetDIBits returns the number of rows it read; fewer than all counts as unreadable.
  const bool read = copied && GetDIBits(memory, bitmap, 0, height, pixels.data(), &format,
                                        DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!read) pixels.clear();
  return pixels;
}

// Whether most pixels differ: the picture that was there has gone, whatever replaced it.
bool MostlyOther(const std::vector<DWORD>& before, const std::vector<DWORD>& now) {
  // A picture that could not be read counts as unchanged, so a failed look makes the caller wait
  // on instead of restoring too early.
  if (before.empty() || now.size() != before.size()) return false;
  std::size_t other = 0;
  for (std::size_t i = 0; i < now.size(); ++i) other += now[i] != before[i];
  // More than half must differ: of 100 pixels, 51 are enough and 50 are not.
  return other * 2 > now.size();
}

}  // namespace

// Three waits follow one another, each with the full limit, so the call can take about three times
// as long.
bool MinimiseAndRestore(const std::string& title, std::chrono::milliseconds limit) {
  HWND window = FindVisibleWindow(title);
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client)) return false;
  // Turns the rectangle's two corners into screen coordinates while the window is still in place;
  // the same area is compared after it has been minimised.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  const std::vector<DWORD> shown = ScreenPixels(client);
  // Only asks for the change, without waiting for the window's thread; the waits below find out
  // whether it happened.
  ShowWindowAsync(window, SW_MINIMIZE);
  // Windows says the window is minimised at once; under Wine the window manager hides it a
  // moment later. Restored before then, the window manager hides it anyway and keeps it hidden
  // while Wine reports it restored (Wine follows the window manager into minimised only for a
  // window with a minimise box, which the clock's has not). A user restores a window that has
  // left the screen, so the window is restored only once its picture has gone.
  if (!WaitUntil([&] { return IsIconic(window) != FALSE; }, limit) ||
      !WaitUntil([&] { return MostlyOther(shown, ScreenPixels(client)); }, limit))
    return false;
  ShowWindowAsync(window, SW_RESTORE);
  return WaitUntil([&] { return IsIconic(window) == FALSE && IsWindowVisible(window); }, limit);
}

std::string FileVersionText(const std::string& program) {
  const std::string path = WindowsPath(program);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return {};
  char* text = nullptr;
  UINT length = 0;
  // Looks only under the entry for US English (0409) in Unicode (04B0); version text stored under
  // another language gives an empty result.
  if (!VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion",
                      reinterpret_cast<void**>(&text), &length) ||
      length == 0) {
    return {};
  }
  // Copied because text points into block, which ends with this function.
  return std::string(text);
}

int IconImageCount(const std::string& program) {
  const std::string path = WindowsPath(program);
  // Loaded as data: the program's resources can be read, but none of its code runs.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 0;
  int count = 0;
  // An icon group starts with the ICONDIR header: reserved, type 1, then the image count.
  if (HRSRC group = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14))) {
    if (HGLOBAL loaded = LoadResource(module, group)) {
      const auto* header = static_cast<const WORD*>(LockResource(loaded));
      // The three WORDs of the header take 6 bytes, so a shorter resource is not read.
      if (header != nullptr && SizeofResource(module, group) >= 6 && header[1] == 1) {
        count = header[2];
      }
    }
  }
  // The header lies inside the loaded module, so the count is taken before this.
  FreeLibrary(module);
  return count;
}

namespace {

// Attached to another process's console while it lives; back to the console this process
// came with (if any) after.
class BorrowedConsole {
 public:
  explicit BorrowedConsole(unsigned process_id) {
    // A process can be attached to only one console, so its own must be left before AttachConsole
    // can succeed.
    FreeConsole();
    attached_ = AttachConsole(process_id) != 0;
  }
  ~BorrowedConsole() {
    FreeConsole();
    AttachConsole(ATTACH_PARENT_PROCESS);
  }
  BorrowedConsole(const BorrowedConsole&) = delete;
  BorrowedConsole& operator=(const BorrowedConsole&) = delete;
  bool Attached() const { return attached_; }

  // These names mean the console attached at the moment of opening, whatever the standard handles
  // point to, so call it only while Attached() is true.
  Handle Open(const char* name) const {
    return Handle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
  }

 private:
  bool attached_ = false;
};

}  // namespace

bool WaitUntilQuiet(unsigned process_id, std::chrono::milliseconds quiet,
                    std::chrono::milliseconds limit) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  // A process that cannot be opened counts as not quiet.
  if (process.get() == nullptr) return false;
  const auto used = [&process]() -> std::optional<ULONGLONG> {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(process.get(), &created, &ended, &kernel, &user)) return std::nullopt;
    const auto ticks = [](FILETIME t) {
      // Joins the two 32-bit halves into one count of 100 ns units.
      return (ULONGLONG{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    };
    return ticks(kernel) + ticks(user);
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto last = used();
  auto since = std::chrono::steady_clock::now();
  while (last && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto now_used = used();
    // Any change starts the quiet period afresh. A failed reading also differs from the last one;
    // it empties last, which ends the loop with false. A process that has ended uses no more time
    // and so counts as quiet.
    if (now_used != last) {
      last = now_used;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= quiet) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> ConsoleScreenText(unsigned process_id) {
  const BorrowedConsole console(process_id);
  if (!console.Attached()) return std::nullopt;
  const Handle screen = console.Open("CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen.get(), &info)) return std::nullopt;
  // Every row up to the cursor's, one line each.
  std::string text;
  // Rows count from the top of the buffer, not of the visible part, so text that has scrolled out
  // of view is included. Text wrapped at the buffer's width comes back with a "\n" in it.
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::string line(static_cast<std::size_t>(info.dwSize.X), ' ');
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterA(screen.get(), line.data(), static_cast<DWORD>(line.size()),
                                     COORD{0, row}, &read))
      return std::nullopt;
    line.resize(read);
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

bool TypeKeyIntoConsole(unsigned process_id) {
  const BorrowedConsole console(process_id);
  if (!console.Attached()) return false;
  const Handle keyboard = console.Open("CONIN$");
  INPUT_RECORD key[2]{};
  // Two events, the press (i = 0) and then the release, as a real key gives.
  for (int i = 0; i < 2; ++i) {
    key[i].EventType = KEY_EVENT;
    key[i].Event.KeyEvent.bKeyDown = i == 0;
    key[i].Event.KeyEvent.wRepeatCount = 1;
    key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    key[i].Event.KeyEvent.uChar.AsciiChar = ' ';
  }
  DWORD written = 0;
  // True once both events are in the console's input queue, not when the program has read them.
  return WriteConsoleInputA(keyboard.get(), key, 2, &written) && written == 2;
}

// Only looks the name up; unlike GlobalAddAtom it adds no reference that would keep the atom
// alive.
bool AtomExists(const std::string& name) { return GlobalFindAtomA(name.c_str()) != 0; }

bool SharedAreaExists(const std::string& name) {
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
  if (mapping == nullptr) return false;
  // Closed at once: an open handle would keep the area in existence after its owner had let it go.
  CloseHandle(mapping);
  return true;
}

// INVALID_HANDLE_VALUE asks for memory backed by the paging file rather than a file. The name
// exists as long as some handle to it is open, hence the handle kept until the destructor.
ForeignArea::ForeignArea(const std::string& name)
    : handle_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                 name.c_str())) {}

ForeignArea::~ForeignArea() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

unsigned CurrentProcessId() { return GetCurrentProcessId(); }

// Gives an empty string when no directory could be made. Removing the directory is left to the
// caller, with RemoveDirectoryTree.
std::string MakeTemporaryDirectory() {
  char base[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, base);
  if (length == 0 || length >= MAX_PATH) return {};
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%svestrano-%lX-%u", base, GetCurrentProcessId(), attempt);
    // Fails when the name is taken, so the number goes up until one is free: process 0x1234 tries
    // vestrano-1234-0, then vestrano-1234-1.
    if (CreateDirectoryA(path, nullptr)) return path;
  }
  return {};
}

// Bytes come back as stored, "\r\n" included. An empty file gives an empty string, not nothing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  Handle file(CreateFileA(WindowsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
    content.append(buffer, count);
  }
  return content;
}

// Replaces any earlier content, and writes the bytes as given, without changing line ends.
bool WriteWholeFile(const std::string& path, const std::string& content) {
  Handle file(
      CreateFileA(WindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr) &&
         written == content.size();
}

// Empties the directory depth first, since RemoveDirectoryA removes only an empty one. The path
// must be a Windows path, as it does not go through WindowsPath. Failures are not reported.
void RemoveDirectoryTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      // These entries are the directory itself and its parent; following them would lead the
      // recursion back up and out of the tree.
      if (name == "." || name == "..") continue;
      const std::string full = path + "\\" + name;
      // Clears the read-only mark, which would make DeleteFileA refuse.
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryTree(full);
      } else {
        DeleteFileA(full.c_str());
      }
    } while (FindNextFileA(search, &entry));
    // An open search keeps the directory in use, so it is closed before the directory is removed.
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace vestrano::testing
