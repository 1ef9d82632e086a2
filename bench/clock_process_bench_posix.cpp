// The running program, measured from outside beside the SDL2 floor programs of sdl_floor.cpp
// (run under an X display: scripts/bench):
//   start  process start to the first presented frame: the clock, started in an empty
//          directory, `sdl_floor start-picture` (same window and renderer, one full-window
//          picture uploaded and presented: the least a program opening with a picture does) and
//          `sdl_floor start` (one clear presented) are started in turn and their windows' pixels
//          read until the top row shows the clear colour (15, 15, 15), which all draw there.
//          Median and worst of each.
//   idle   CPU (user + system, all threads) and peak resident memory (VmHWM) over N seconds of
//          the clock with no simulator, beside `sdl_floor texture` (the same pacing drawing one
//          full-window texture per pass) and `sdl_floor clear` (clear and present per pass), all
//          three running at the same time so that they share the machine's load.
//   load   first the clock linked to simpeer beside `sdl_floor texture`,
//          then the idle measurement above; prints the linked clock against the idle one and
//          the peak memory of both against the floor's.
//   rest   presents per second (counted by a preloaded library, present_counter_posix.cpp) and
//          CPU: the clock at rest with no simulator beside `sdl_floor rest` (the same window,
//          renderer and pass, presenting one texture once a second) and `sdl_floor texture`;
//          then linked to simpeer at rest beside `sdl_floor rest`, with the exchanges a second
//          and the CPU of its simpeer beside those of a simpeer serving the clock's link workers
//          at the old cadence (`poller_bench serve every-ms`) and of a simpeer serving nobody;
//          then with the chronograph running; then during a fly-back.
// Usage: clock_process_bench start [runs] | idle [seconds] | load [seconds] | rest [seconds]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/push_buttons.h"
#include "bench/peer_of_its_own.h"
#include "core/version.h"
#include "tests/link/peer_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string ClockTitle = std::string("Vestrano ") + vestrano::VersionText;
constexpr const char* FloorTitle = "Vestrano floor";
constexpr unsigned long ClearPixel = 0x0F0F0F;  // RGB(15, 15, 15), the frames' clear colour
constexpr int Size = 438;

// A program to start: its path and arguments.
struct Command {
  const char* path;
  std::vector<std::string> args;
};

const Command TheClock{VESTRANO_PATH, {}};
const Command StartFloor{SDL_FLOOR_PATH, {"start", FloorTitle}};
const Command StartPictureFloor{SDL_FLOOR_PATH, {"start-picture", FloorTitle}};
const Command TextureFloor{SDL_FLOOR_PATH, {"texture", FloorTitle}};
const Command RestFloor{SDL_FLOOR_PATH, {"rest", FloorTitle}};
// The clock's link workers at the old cadence, an exchange every millisecond, against the
// simpeer of the runtime directory it inherits.
const Command OldCadence{POLLER_BENCH_PATH, {"serve", "every-ms", "100000"}};
// The link's floor at rest: the poller's batch, then a plain sleep of the poller's rest pause.
const Command BareCadence{POLLER_BENCH_PATH, {"bare", "100000"}};
const Command ClearFloor{SDL_FLOOR_PATH, {"clear", FloorTitle}};

std::string MakeDirectory() {
  char pattern[] = "/tmp/vestrano-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

// A started program in a fresh empty directory; killed and cleaned up when it goes. When asked,
// its presents are counted by the preloaded present_counter library.
class Process {
 public:
  explicit Process(const Command& command, bool count_presents = false)
      : directory_(MakeDirectory()) {
    std::vector<char*> argv{const_cast<char*>(command.path)};
    for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    if (count_presents) {
      std::ofstream(CounterPath(), std::ios::binary).write("\0\0\0\0\0\0\0\0", 8);
      environment.push_back(std::string("LD_PRELOAD=") + PRESENT_COUNTER_PATH);
      environment.push_back("VESTRANO_PRESENT_COUNTER=" + CounterPath());
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(directory_.c_str()) != 0) _exit(126);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      execve(command.path, argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::remove((directory_ + "/Korbelin.ini").c_str());
    std::remove(CounterPath().c_str());
    rmdir(directory_.c_str());
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }

  // Presents so far; 0 when they are not counted.
  std::uint64_t Presents() const {
    std::uint64_t count = 0;
    std::ifstream(CounterPath(), std::ios::binary).read(reinterpret_cast<char*>(&count), 8);
    return count;
  }

 private:
  std::string CounterPath() const { return directory_ + "/presents"; }

  std::string directory_;
  pid_t pid_ = -1;
};

Window FindByTitle(Display* display, Window under, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, under, &name) && name != nullptr) {
    const bool match = std::string(name) == title;
    XFree(name);
    if (match) return under;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i)
    found = FindByTitle(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// Whether the window shows a presented frame: its top row carries the clear colour.
bool ShowsAFrame(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return false;
  XImage* image = XGetImage(display, window, 0, 0, Size, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool drawn = true;
  for (int x = 0; x < Size && drawn; x += 37)
    drawn = (XGetPixel(image, x, 0) & 0xFFFFFF) == ClearPixel;
  XDestroyImage(image);
  return drawn;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish between calls

// Wall time from the start to the first presented frame, and the CPU the process had spent by
// the moment the frame was seen (all its threads; the figure that shifts least with the load
// of a shared machine).
struct StartSample {
  double wall_ms = 0;
  double cpu_ms = 0;
};

double ProcessCpuSeconds(pid_t pid);

std::optional<StartSample> StartToFrame(Display* display, const Command& command,
                                        const char* title) {
  const auto start = Clock::now();
  Process process(command);
  Window window = 0;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (window == 0) window = FindByTitle(display, DefaultRootWindow(display), title);
    if (window != 0 && ShowsAFrame(display, window)) {
      const double wall_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      return StartSample{wall_ms, 1000.0 * ProcessCpuSeconds(process.Pid())};
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  return std::nullopt;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct StartFigures {
  std::vector<double> wall_ms, cpu_ms;
  void Add(const StartSample& s) {
    wall_ms.push_back(s.wall_ms);
    cpu_ms.push_back(s.cpu_ms);
  }
  void Print(const char* what) const {
    std::printf("  %-24s median %6.1f ms, worst %6.1f ms; CPU by then median %6.1f ms\n", what,
                Median(wall_ms), *std::max_element(wall_ms.begin(), wall_ms.end()), Median(cpu_ms));
  }
};

int RunStart(int runs) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  StartFigures clock, picture_floor, clear_floor;
  for (int i = 0; i < runs; ++i) {
    const auto clock_sample = StartToFrame(display, TheClock, ClockTitle.c_str());
    const auto picture_sample = StartToFrame(display, StartPictureFloor, FloorTitle);
    const auto clear_sample = StartToFrame(display, StartFloor, FloorTitle);
    if (!clock_sample || !picture_sample || !clear_sample) {
      std::fprintf(stderr, "run %d: no frame within 30 s\n", i + 1);
      return 1;
    }
    clock.Add(*clock_sample);
    picture_floor.Add(*picture_sample);
    clear_floor.Add(*clear_sample);
  }
  XCloseDisplay(display);
  std::printf("start to first presented frame, %d runs each, taken in turn:\n", runs);
  clock.Print("clock");
  picture_floor.Print("floor (start-picture)");
  clear_floor.Print("sdl_floor start (clear)");
  std::printf("  clock / picture floor %.2f (goal at most 1.2); CPU %.2f\n",
              Median(clock.wall_ms) / Median(picture_floor.wall_ms),
              Median(clock.cpu_ms) / Median(picture_floor.cpu_ms));
  std::printf("  clock / clear floor %.2f; CPU %.2f\n",
              Median(clock.wall_ms) / Median(clear_floor.wall_ms),
              Median(clock.cpu_ms) / Median(clear_floor.cpu_ms));
  return 0;
}

// One process's or one thread's /proc stat: utime + stime, in seconds.
double CpuSeconds(const std::string& stat_path) {
  std::ifstream stat(stat_path);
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

double ProcessCpuSeconds(pid_t pid) { return CpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

double MainThreadCpuSeconds(pid_t pid) {
  const std::string id = std::to_string(pid);
  return CpuSeconds("/proc/" + id + "/task/" + id + "/stat");
}

// CPU of all of a process's present threads, in nanoseconds of run time (schedstat): finer than
// the clock ticks of stat, for a peer that spends a fraction of a percent.
double ThreadsCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double seconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double run_ns = 0;
    if (schedstat >> run_ns) seconds += run_ns * 1e-9;
  }
  return seconds;
}

long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Load {
  double cpu_percent = 0;       // of one core, all threads
  double main_cpu_percent = 0;  // the main thread alone
  long peak_kib = 0;
  double presents_per_second = 0;  // when counted
};

// Measures the running processes over the same span.
std::vector<Load> MeasureFor(const std::vector<const Process*>& processes, milliseconds span) {
  std::vector<double> cpu_before, main_before;
  std::vector<std::uint64_t> presents_before;
  for (const Process* p : processes) {
    cpu_before.push_back(ProcessCpuSeconds(p->Pid()));
    main_before.push_back(MainThreadCpuSeconds(p->Pid()));
    presents_before.push_back(p->Presents());
  }
  const auto before = Clock::now();
  std::this_thread::sleep_for(span);
  const double wall = std::chrono::duration<double>(Clock::now() - before).count();
  std::vector<Load> loads;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const pid_t pid = processes[i]->Pid();
    loads.push_back({100.0 * (ProcessCpuSeconds(pid) - cpu_before[i]) / wall,
                     100.0 * (MainThreadCpuSeconds(pid) - main_before[i]) / wall, PeakKib(pid),
                     static_cast<double>(processes[i]->Presents() - presents_before[i]) / wall});
  }
  return loads;
}

// Measures every command over the same `seconds`, all running at once, after a settling time
// for start-up (and the clock's first link open).
std::vector<Load> MeasureTogether(const std::vector<Command>& commands, int seconds) {
  std::vector<std::unique_ptr<Process>> processes;
  for (const Command& command : commands) processes.push_back(std::make_unique<Process>(command));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<double> cpu_before, main_before;
  for (const auto& p : processes) {
    cpu_before.push_back(ProcessCpuSeconds(p->Pid()));
    main_before.push_back(MainThreadCpuSeconds(p->Pid()));
  }
  const auto before = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - before).count();
  std::vector<Load> loads;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    const pid_t pid = processes[i]->Pid();
    loads.push_back({100.0 * (ProcessCpuSeconds(pid) - cpu_before[i]) / wall,
                     100.0 * (MainThreadCpuSeconds(pid) - main_before[i]) / wall, PeakKib(pid)});
  }
  return loads;
}

void PrintLoad(const char* what, const Load& load) {
  std::printf("  %-34s CPU %5.1f %% of a core (main thread %5.1f %%), peak memory %6ld KiB\n", what,
              load.cpu_percent, load.main_cpu_percent, load.peak_kib);
}

// The clock with no simulator beside both frame floors; returns the clock's figures.
Load RunIdleOnce(int seconds) {
  const std::vector<Load> loads = MeasureTogether({TheClock, TextureFloor, ClearFloor}, seconds);
  std::printf("no simulator, %d s, the three running at the same time:\n", seconds);
  PrintLoad("clock", loads[0]);
  PrintLoad("floor (sdl_floor texture)", loads[1]);
  PrintLoad("floor (sdl_floor clear)", loads[2]);
  std::printf("  process CPU clock / texture floor %.2f (goal at most 1.3)\n",
              loads[0].cpu_percent / loads[1].cpu_percent);
  std::printf("  peak memory clock / texture floor %.3f (goal at most 1.1)\n",
              double(loads[0].peak_kib) / double(loads[1].peak_kib));
  return loads[0];
}

int RunIdle(int seconds) {
  RunIdleOnce(seconds);
  return 0;
}

std::uint64_t Messages(vestrano::testing::PeerProcess& peer) {
  const auto stats = peer.Ask("stats");  // "messages N writes M"
  return stats ? std::strtoull(stats->c_str() + 9, nullptr, 10) : 0;
}

int RunLoad(int seconds) {
  auto peer = vestrano::bench::StartPeerOfItsOwn(SIMPEER_PATH);
  if (peer == nullptr) return 1;
  const std::uint64_t messages_before = Messages(*peer);
  const auto before = Clock::now();
  const std::vector<Load> linked = MeasureTogether({TheClock, TextureFloor}, seconds);
  const double wall = std::chrono::duration<double>(Clock::now() - before).count();
  const double rate = static_cast<double>(Messages(*peer) - messages_before) / wall;
  peer->Ask("quit");
  std::printf("linked to simpeer (%.0f exchanges/s), %d s, beside the texture floor:\n", rate,
              seconds);
  PrintLoad("clock, linked", linked[0]);
  PrintLoad("floor (sdl_floor texture)", linked[1]);
  std::printf("  peak memory clock / texture floor %.3f (goal at most 1.1)\n",
              double(linked[0].peak_kib) / double(linked[1].peak_kib));
  const Load idle = RunIdleOnce(seconds);
  std::printf("linked clock above the idle clock: %+.1f points of a core\n",
              linked[0].cpu_percent - idle.cpu_percent);
  return 0;
}

}  // namespace

void PrintPresents(const char* what, const Load& load) {
  std::printf("  %-34s CPU %5.1f %% of a core (main thread %5.1f %%), %6.2f presents/s\n", what,
              load.cpu_percent, load.main_cpu_percent, load.presents_per_second);
}

// A push-button code written into simpeer, true once the clock has taken and acknowledged it.
bool PressTaken(vestrano::testing::PeerProcess& peer, int code) {
  if (peer.Ask("press " + std::to_string(code)) != "ok") return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (peer.Ask("read 0x9000 1") == "00") return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

int RunRest(int seconds) {
  const milliseconds span(1000 * seconds);
  {
    const Process clock(TheClock, true), rest(RestFloor, true), texture(TextureFloor, true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<Load> loads = MeasureFor({&clock, &rest, &texture}, span);
    std::printf("at rest, no simulator, %d s, the three running at the same time:\n", seconds);
    PrintPresents("clock", loads[0]);
    PrintPresents("floor (sdl_floor rest)", loads[1]);
    PrintPresents("floor (sdl_floor texture)", loads[2]);
    std::printf(
        "  presents/s %.2f (goal at most 1.1); process CPU clock / rest floor %.2f (goal at"
        " most 1.3)\n",
        loads[0].presents_per_second, loads[0].cpu_percent / loads[1].cpu_percent);
  }

  // Linked at rest, all at the same time, each simpeer in a runtime directory of its own (the
  // programs started after it inherit it): the clock with its simpeer, beside the rest floor;
  // the clock's link workers at the old cadence (an exchange every millisecond) with theirs;
  // the bare cadence at the poller's rest pause with its own; and a simpeer that serves nobody,
  // the peer alone.
  auto peer = vestrano::bench::StartPeerOfItsOwn(SIMPEER_PATH);
  if (peer == nullptr) return 1;
  const Process clock(TheClock, true);
  {
    auto old_peer = vestrano::bench::StartPeerOfItsOwn(SIMPEER_PATH);
    if (old_peer == nullptr) return 1;
    const Process old_cadence(OldCadence);
    auto bare_peer = vestrano::bench::StartPeerOfItsOwn(SIMPEER_PATH);
    if (bare_peer == nullptr) return 1;
    const Process bare(BareCadence);
    auto lone_peer = vestrano::bench::StartPeerOfItsOwn(SIMPEER_PATH);
    if (lone_peer == nullptr) return 1;
    const Process rest(RestFloor, true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const std::vector<vestrano::testing::PeerProcess*> peers{peer.get(), old_peer.get(),
                                                             lone_peer.get()};
    std::vector<double> peer_cpu_before;
    std::vector<std::uint64_t> messages_before;
    for (auto* p : peers) {
      peer_cpu_before.push_back(ThreadsCpuSeconds(p->Pid()));
      messages_before.push_back(Messages(*p));
    }
    const auto before = Clock::now();
    const std::vector<Load> linked = MeasureFor({&clock, &rest, &old_cadence, &bare}, span);
    const double wall = std::chrono::duration<double>(Clock::now() - before).count();
    std::vector<double> peer_percent, rate;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      peer_percent.push_back(100.0 * (ThreadsCpuSeconds(peers[i]->Pid()) - peer_cpu_before[i]) /
                             wall);
      rate.push_back(static_cast<double>(Messages(*peers[i]) - messages_before[i]) / wall);
    }
    old_peer->Ask("quit");
    bare_peer->Ask("quit");
    lone_peer->Ask("quit");
    std::printf(
        "linked to simpeer at rest, %d s, beside the rest floor, the link workers at the old"
        " cadence (an exchange every millisecond), the bare cadence at rest and a simpeer serving"
        " nobody:\n",
        seconds);
    PrintPresents("clock, linked", linked[0]);
    PrintPresents("floor (sdl_floor rest)", linked[1]);
    PrintPresents("link workers at the old cadence", linked[2]);
    PrintPresents("floor (bare cadence at rest)", linked[3]);
    std::printf("  exchanges/s: clock %.1f (goal at most 110); the old cadence %.1f\n", rate[0],
                rate[1]);
    std::printf(
        "  simpeer CPU: serving the clock %.3f %% of a core; serving the old cadence %.3f %%;"
        " serving nobody %.3f %%\n",
        peer_percent[0], peer_percent[1], peer_percent[2]);
    std::printf(
        "  the peer serving the clock / serving the old cadence %.3f (goal at most 0.125);"
        " above the peer alone %.3f against %.3f points: %.3f\n",
        peer_percent[0] / peer_percent[1], peer_percent[0] - peer_percent[2],
        peer_percent[1] - peer_percent[2],
        (peer_percent[0] - peer_percent[2]) / (peer_percent[1] - peer_percent[2]));
    std::printf(
        "  linked clock %.1f %% against the rest floor %.1f %%: %+.1f points (goal at most"
        " +0.5)\n",
        linked[0].cpu_percent, linked[1].cpu_percent,
        linked[0].cpu_percent - linked[1].cpu_percent);
    std::printf(
        "  against the rest floor + the bare cadence at the same pace %.1f %%: %+.1f points (the"
        " least any program exchanging at this pace spends here)\n",
        linked[1].cpu_percent + linked[3].cpu_percent,
        linked[0].cpu_percent - linked[1].cpu_percent - linked[3].cpu_percent);
  }

  // The chronograph runs long enough for a fly-back that outlasts its measurement.
  const int chrono_seconds = std::max(20, seconds / 2);
  if (!PressTaken(*peer, vestrano::ButtonChr)) {
    std::fprintf(stderr, "the chronograph did not start\n");
    return 1;
  }
  const Load running = MeasureFor({&clock}, milliseconds(1000 * chrono_seconds))[0];
  std::printf("chronograph running, %d s:\n", chrono_seconds);
  PrintPresents("clock, linked", running);
  std::printf("  presents/s %.2f (goal at most 2.2)\n", running.presents_per_second);

  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the latch reopens each second
  const bool stopped = PressTaken(*peer, vestrano::ButtonChr);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  if (!stopped || !PressTaken(*peer, vestrano::ButtonChr)) {
    std::fprintf(stderr, "the chronograph did not stop and fly back\n");
    return 1;
  }
  const Load flyback = MeasureFor({&clock}, milliseconds(1000))[0];
  std::printf("during a fly-back (the first second of it):\n");
  PrintPresents("clock, linked", flyback);
  std::printf("  presents/s %.1f (goal at least 50, at most one per retrace)\n",
              flyback.presents_per_second);
  peer->Ask("quit");
  return 0;
}

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const int number = argc > 2 ? std::atoi(argv[2]) : 0;
  if (what == "start") return RunStart(number > 0 ? number : 10);
  if (what == "idle") return RunIdle(number > 0 ? number : 30);
  if (what == "load") return RunLoad(number > 0 ? number : 30);
  if (what == "rest") return RunRest(number > 0 ? number : 60);
  std::fprintf(stderr,
               "usage: clock_process_bench start [runs] | idle [seconds] | load [seconds] | rest "
               "[seconds]\n");
  return 2;
}
