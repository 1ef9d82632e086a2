// Running Windows programs from the tests that run under Wine: another process with its standard
// input and output on pipes (simpeer in script mode), the instrument window of another process,
// and the system objects of the simulator link (global atoms, named shared memory), all looked at
// from outside the code under test.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vestrano::testing {

class ChildProcess {
 public:
  // Starts program with args in working_directory (empty: this process's). Linux paths of the
  // build tree are turned into Wine's Z: paths. nullptr when it cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::string& working_directory = {});
  // Starts program with args and a new console of its own, as Explorer starts a console
  // program on a double-click: its standard handles are that console's, and the console closes
  // when the program ends. nullptr when it cannot be started.
  static std::unique_ptr<ChildProcess> StartInOwnConsole(const std::string& program,
                                                         const std::vector<std::string>& args);
  ~ChildProcess();  // closes its input, waits a moment, then kills it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool SendLine(const std::string& line);
  // The next line of its output without the line end, or nothing within the limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  // One command, one answer (10 s limit).
  std::optional<std::string> Ask(const std::string& line);
  // Its exit code once it has ended within the limit, otherwise nothing.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  void Kill();
  unsigned Id() const;

 private:
  struct Handles;
  explicit ChildProcess(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// What the window system says about a top-level window.
struct WindowFacts {
  int client_width = 0;
  int client_height = 0;
  bool topmost = false;
  bool system_menu = false;
  bool minimize_box = false;
  bool maximize_box = false;
  bool sizing_border = false;
  bool caption = false;  // a title bar
  // The outer frame's size: the client area's where the window has no frame.
  int outer_width = 0;
  int outer_height = 0;
  bool big_icon = false;  // the window (or its class) has an icon for the title bar and Alt+Tab
  // How the window's thread sees the screen's scale (DPI_AWARENESS): 0 unaware (Windows
  // stretches it), 1 system-aware, 2 per-monitor aware; -1 where the system cannot tell.
  int dpi_awareness = -1;
};

// Waits up to limit for a visible top-level window with exactly this title.
std::optional<WindowFacts> WaitForWindow(const std::string& title, std::chrono::milliseconds limit);
// The outer frame's top-left corner in screen pixels.
struct ScreenCorner {
  int x = 0, y = 0;
  bool operator==(const ScreenCorner&) const = default;
};
// Waits up to limit for a top-level window with this title to be made and shown, looking without
// pause, then keeps looking for span: every place its outer frame was seen at while visible, in
// order, each once. Empty when no such window showed.
std::vector<ScreenCorner> WatchWindowCorners(const std::string& title,
                                             std::chrono::milliseconds limit,
                                             std::chrono::milliseconds span);

// Sets the display scale that programs started from now on read (Wine reads it as each program
// starts; Windows at sign-in), in dots per inch: 96 is 100 %, 144 is 150 %. Restores the previous
// setting when it ends.
class ScopedDisplayScale {
 public:
  explicit ScopedDisplayScale(unsigned dots_per_inch);
  ~ScopedDisplayScale();
  ScopedDisplayScale(const ScopedDisplayScale&) = delete;
  ScopedDisplayScale& operator=(const ScopedDisplayScale&) = delete;
  bool Set() const { return set_; }

 private:
  bool set_ = false;
  bool had_value_ = false;
  unsigned previous_ = 0;
};

// Moves the mouse pointer to the bottom-right pixel of the primary screen, away from where
// windows open.
bool MovePointerToTheScreensLastPixel();

// Posts a close request (WM_CLOSE, as the close box sends) to the window with this title.
bool RequestClose(const std::string& title);
// How a user or another program asks a window to close.
enum class CloseWay {
  CloseMessage,  // WM_CLOSE, as a launcher sends it
  TaskbarClose,  // the system command SC_CLOSE, as the taskbar's window menu sends it
  AltF4,         // the system key F4 with Alt held, as the keyboard delivers it
};
bool RequestClose(const std::string& title, CloseWay way);
// What the window with this title answers to WM_NCHITTEST at a point of its client area (HTCLIENT
// 1, HTCAPTION 2, ...), or nothing when there is no such window.
std::optional<int> HitTestAt(const std::string& title, int x, int y);

struct ScreenColour {
  int r = 0, g = 0, b = 0;
};
// A pixel of the client area of the window with this title as it shows on the screen, or
// nothing when there is no such window or it cannot be read.
std::optional<ScreenColour> ClientPixel(const std::string& title, int x, int y);

// Paints a rectangle of the client area of the window with this title straight on the screen,
// over what the window shows; false when there is no such window.
bool PaintClient(const std::string& title, int x, int y, int width, int height,
                 ScreenColour colour);
// Puts a topmost window of this process over the whole client area of the window with this
// title for `span`, then takes it away: what it covered is exposed. False without the window.
bool CoverClient(const std::string& title, std::chrono::milliseconds span);
// Minimises the window with this title and, once its picture has left the screen, restores it,
// as a user does from the taskbar; each step waited for up to `limit`. False when one did not
// happen.
bool MinimiseAndRestore(const std::string& title, std::chrono::milliseconds limit);

// The version text of an executable's version block ("FileVersion"), empty when none.
std::string FileVersionText(const std::string& program);
// How many icon images the executable's first icon group holds (0: no icon).
int IconImageCount(const std::string& program);

// Waits until the process with this id has used no processor time for `quiet`, or `limit` has
// passed; whether it went quiet. Reading a console attaches to it, and a program that counts the
// processes on its console would count the reader: waiting first lets it count alone.
bool WaitUntilQuiet(unsigned process_id, std::chrono::milliseconds quiet,
                    std::chrono::milliseconds limit);
// What the console of the process with this id shows, or nothing when it has no console this
// process can attach to. Leaves this process's own console for the time it reads.
std::optional<std::string> ConsoleScreenText(unsigned process_id);
// Types a key into the console of the process with this id, as a user would.
bool TypeKeyIntoConsole(unsigned process_id);

bool AtomExists(const std::string& name);
bool SharedAreaExists(const std::string& name);
// Holds a named shared-memory object of someone else's for as long as it lives.
class ForeignArea {
 public:
  explicit ForeignArea(const std::string& name);
  ~ForeignArea();
  ForeignArea(const ForeignArea&) = delete;
  ForeignArea& operator=(const ForeignArea&) = delete;
  bool Held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

unsigned CurrentProcessId();
// A new empty directory under the system's temporary folder; its Windows path.
std::string MakeTemporaryDirectory();
// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& content);
// Removes the directory and the files in it.
void RemoveDirectoryTree(const std::string& path);

}  // namespace vestrano::testing
