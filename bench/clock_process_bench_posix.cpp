// The running program, measured from outside (run under an X display: scripts/bench):
//   start  process start to the first presented frame: the clock is started in an empty
//          directory and its window's pixels are read until something other than the window's
//          own background shows; floor: start to exit of a process that does nothing (/bin/true).
//          Repeated, median and worst printed.
//   load   CPU use (user + system) and peak resident memory of the clock over N seconds linked
//          to simpeer at full polling rate (simpeer's message count gives the rate); floor: the
//          same clock over the same time with no simulator.
// Usage: clock_process_bench start [runs] | load [seconds]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/link/peer_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kTitle = "Vestrano 1.01";

pid_t Spawn(const char* program, const std::string& directory) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string MakeDirectory() {
  char pattern[] = "/tmp/vestrano-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

Window FindByTitle(Display* display, Window under) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name != nullptr) {
    const bool match = std::string(name) == kTitle;
    XFree(name);
    if (match) return under;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = FindByTitle(display, children[i]);
  if (children) XFree(children);
  return found;
}

// Whether the window shows a presented frame: any sampled pixel that is neither unpainted black
// nor the window's background (20, 20, 20).
bool ShowsAFrame(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  XImage* image = XGetImage(display, window, 0, 0, 438, 438, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool drawn = false;
  for (int y = 8; y < 438 && !drawn; y += 16) {
    for (int x = 8; x < 438 && !drawn; x += 16) {
      const unsigned long pixel = XGetPixel(image, x, y);
      drawn = pixel != 0 && (pixel & 0xFFFFFF) != 0x141414;
    }
  }
  XDestroyImage(image);
  return drawn;
}

int Handler(Display*, XErrorEvent*) { return 0; }  // windows may vanish between calls

std::optional<double> StartToFrameMs(Display* display) {
  const std::string directory = MakeDirectory();
  const auto start = Clock::now();
  const pid_t pid = Spawn(VESTRANO_PATH, directory);
  std::optional<double> result;
  Window window = 0;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (window == 0) window = FindByTitle(display, DefaultRootWindow(display));
    if (window != 0 && ShowsAFrame(display, window)) {
      result = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  Stop(pid);
  std::remove((directory + "/Korbelin.ini").c_str());
  rmdir(directory.c_str());
  return result;
}

double TrueStartMs() {
  const auto start = Clock::now();
  const pid_t pid = Spawn("/bin/true", "/");
  waitpid(pid, nullptr, 0);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int RunStart(int runs) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(Handler);
  std::vector<double> clock_ms, floor_ms;
  for (int i = 0; i < runs; ++i) {
    const auto ms = StartToFrameMs(display);
    if (!ms) {
      std::fprintf(stderr, "run %d: no frame within 30 s\n", i + 1);
      return 1;
    }
    clock_ms.push_back(*ms);
    floor_ms.push_back(TrueStartMs());
  }
  std::printf("start to first frame: median %.1f ms, worst %.1f ms over %d runs\n",
              Median(clock_ms), *std::max_element(clock_ms.begin(), clock_ms.end()), runs);
  std::printf("floor (start to exit of /bin/true): median %.2f ms\n", Median(floor_ms));
  XCloseDisplay(display);
  return 0;
}

// utime + stime of a process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Load {
  double cpu_percent = 0;
  long peak_kib = 0;
};

Load MeasureClock(int seconds) {
  const std::string directory = MakeDirectory();
  const pid_t pid = Spawn(VESTRANO_PATH, directory);
  std::this_thread::sleep_for(std::chrono::seconds(3));  // start-up and the first link open
  const double cpu_before = CpuSeconds(pid);
  const auto before = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu_after = CpuSeconds(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - before).count();
  Load load{100.0 * (cpu_after - cpu_before) / wall, PeakKib(pid)};
  Stop(pid);
  std::remove((directory + "/Korbelin.ini").c_str());
  rmdir(directory.c_str());
  return load;
}

std::uint64_t Messages(vestrano::testing::PeerProcess& peer) {
  const auto stats = peer.Ask("stats");  // "messages N writes M"
  return stats ? std::strtoull(stats->c_str() + 9, nullptr, 10) : 0;
}

int RunLoad(int seconds) {
  vestrano::testing::UsePrivateRuntimeDirectory();
  auto peer = vestrano::testing::PeerProcess::Start(SIMPEER_PATH, {"--script"});
  if (peer == nullptr || peer->ReadLine(std::chrono::seconds(10)) != "ready") {
    std::fprintf(stderr, "simpeer did not start\n");
    return 1;
  }
  const std::uint64_t messages_before = Messages(*peer);
  const auto before = Clock::now();
  const Load linked = MeasureClock(seconds);
  const double wall = std::chrono::duration<double>(Clock::now() - before).count();
  const double rate = static_cast<double>(Messages(*peer) - messages_before) / wall;
  peer->Ask("quit");
  const Load alone = MeasureClock(seconds);
  std::printf("linked to simpeer (%.0f exchanges/s): CPU %.1f %%, peak memory %ld KiB over %d s\n",
              rate, linked.cpu_percent, linked.peak_kib, seconds);
  std::printf("floor (same clock, no simulator): CPU %.1f %%, peak memory %ld KiB over %d s\n",
              alone.cpu_percent, alone.peak_kib, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const int number = argc > 2 ? std::atoi(argv[2]) : 0;
  if (what == "start") return RunStart(number > 0 ? number : 10);
  if (what == "load") return RunLoad(number > 0 ? number : 30);
  std::fprintf(stderr, "usage: clock_process_bench start [runs] | load [seconds]\n");
  return 2;
}
