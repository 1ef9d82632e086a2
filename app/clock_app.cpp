#include "app/clock_app.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <system_error>

#include "app/program_ports.h"
#include "app/window.h"
#include "app/window_placement.h"
#include "core/power_throttling.h"
#include "core/version.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "display/readouts.h"
#include "display/sprite_layer_sdl.h"
#include "link/link_workers.h"
#include "settings/settings_file.h"
#include "timekeeping/chronograph.h"
#include "timekeeping/elapsed_counter.h"

namespace vestrano {
namespace {

constexpr Rgb WindowBackground{20, 20, 20};
constexpr const char* ErrorTitle = "Erreur";
constexpr const char* SurfaceErrorText = "Impossible d'ouvrir un écran dans la fenêtre!";

// The parts of the program that live from start-up until the process ends. They are never
// destroyed: a worker blocked inside a link exchange must not hold the exit up.
struct Program {
  GaugeState state;
  SteadyTimeSource time;
  Chronograph chronograph{state, time};
  ElapsedCounter elapsed{state, time};
  Readouts readouts;     // the digit tables
  FrameWake frame_wake;  // LinkPoller ends the frame loop's pause on it
  LinkWorkers link{state, time, frame_wake};
};

// The window and the drawing, for the program's frame-loop ports (program_ports.h).
class WindowScreen final : public FrameScreen {
 public:
  WindowScreen(GaugeState& state, Window& window, FrameParts& frame)
      : state_(state), window_(window), frame_(frame) {}

  // The sizing gesture is taken with the event; the side it sets is the one saved.
  std::int32_t NextEvent() override {
    const std::int32_t event = window_.NextEvent();
    const auto side = static_cast<std::uint16_t>(window_.Side());
    if (side != state_.WindowSide.Get()) state_.WindowSide.Set(side);
    return event;
  }
  WindowPosition OuterPosition() const override { return window_.OuterPosition(); }
  void ComposeFrame() override { vestrano::ComposeFrame(state_, frame_); }
  std::uint8_t TakeDialPress() override { return window_.NextDialPress(); }

 private:
  GaugeState& state_;
  Window& window_;
  FrameParts& frame_;
};

// The artwork's pictures, decoded on a thread of their own from construction; Get waits for
// them. Decoded on the calling thread when no thread can be started.
class PicturesInDecoding {
 public:
  PicturesInDecoding() {
    try {
      decoding_ = std::async(std::launch::async, DecodeArtworkPictures);
    } catch (const std::system_error&) {
    }
  }

  // Main thread only, once.
  ArtworkPictures Get() { return decoding_.valid() ? decoding_.get() : DecodeArtworkPictures(); }

 private:
  std::future<ArtworkPictures> decoding_;  // waited for when destroyed
};

// One line on standard error when the settings were not saved; no message box at close, which
// would keep a launcher's close message from ending the clock.
void Save(SettingsFile& settings, const GaugeState& state) {
  const std::string_view not_saved = SaveOutcomeLine(settings.SaveSettings(state));
  if (!not_saved.empty())
    std::fprintf(stderr, "%.*s\n", static_cast<int>(not_saved.size()), not_saved.data());
}

// Also after a failed start-up: the connector may have opened the link meanwhile, and an open
// link would leave its global atom or shared area behind the process.
[[noreturn]] void EndProcess(Program& program) {
  program.link.CloseIfIdle();
  std::fflush(nullptr);
  std::_Exit(0);
}

// Start-up from the sprite layer on, the frame loop, and shutdown up to the release of the
// window. Returns when the process may end.
void RunOnScreen(Program& program) {
  GaugeState& state = program.state;
  // The decoders need nothing to be made ready: the pictures are decoded at once, beside the
  // opening of the window, which spends most of its time waiting for the window system.
  PicturesInDecoding pictures;
  SdlVideo video;
  if (!video.Ready()) {
    // No screen to show the window on: the same message, where it can be shown, and the same
    // exit. (SDL would start video again for the window, on a driver that draws nowhere.)
    ShowMessageBox(nullptr, ErrorTitle, SurfaceErrorText);
    return;
  }
  SettingsFile settings;
  settings.LoadSettings(state);

  const std::string title = std::string("Vestrano ") + VersionText;
  std::unique_ptr<Window> window =
      OpenWindow({state.PosWindowX.Get(), state.PosWindowY.Get()}, title, ShapeFromState(state));
  if (!window) {
    // Nothing to draw in: the same message, without an owner, and the same exit.
    ShowMessageBox(nullptr, ErrorTitle, SurfaceErrorText);
    return;
  }
  // Unless the settings keep the buttons to the simulator's byte alone.
  if (state.ClickPresses.Get() != 0) window->TakeDialPresses();
  window->SetBackground(WindowBackground);
  SpriteLayer* layer = window->OpenSurface();
  if (!layer) {
    ShowMessageBox(window.get(), ErrorTitle, SurfaceErrorText);
    return;  // settings untouched
  }
  // The window system ends the process right after the session's end: saved at once, as at a
  // close, and the link closed. From the drawing surface on (a failed
  // start-up leaves the file alone), so that a session ending while the clock starts keeps a move
  // already made.
  window->OnSessionEnd([&](bool builder_moved) {
    if (builder_moved) {
      const WindowPosition place = window->OuterPosition();
      state.PosWindowX.Set(place.left);
      state.PosWindowY.Set(place.top);
    }
    Save(settings, state);
    program.link.CloseIfIdle();
    std::fflush(nullptr);
  });
  window->KeepOnTop();

  Artwork artwork = LoadArtwork(*layer, pictures.Get());
  LayOutReadouts(program.readouts);
  // TIME and DATE show local time or UTC, as the settings just loaded say.
  FrameParts frame{*layer, artwork, program.readouts, ReadoutClock(state)};
  ComposeFrame(state, frame);
  ResetClockState(state);

  WindowScreen screen(state, *window, frame);
  ProgramPorts ports(state, program.link, program.chronograph, program.elapsed, screen,
                     program.frame_wake);
  // Held in the window system's move loop, the clock still runs; a close request waits for the
  // loop's end, so the pass never ends the frame loop.
  window->RunWhileHeld([&] { HeldFramePass(state, ports); });
  while (FramePass(state, ports)) {
  }

  Save(settings, state);
  window.reset();  // the surface and every texture go with it
}

}  // namespace

namespace {

// A pass without its pause. False when it took a close request.
bool FrameStep(GaugeState& state, FrameLoopPorts& ports) {
  if (state.LinkFlag.Get() != 0) {
    if (!ports.PollerAlive()) ports.StartPoller();
  } else {
    if (ports.PollerAlive()) ports.StopPoller();
    ports.StopChronoTickerIfAlive();
  }

  const std::int32_t event = ports.NextEvent();
  state.LastEvent.Set(event);
  if (event == EventMoved) ports.ReadWindowPosition(state);

  ports.PushButtonStep();
  ports.FlybackEndCheck();
  ports.ComposeFrame();
  return state.LastEvent.Get() != EventCloseRequest;
}

}  // namespace

bool FramePass(GaugeState& state, FrameLoopPorts& ports) {
  const bool goes_on = FrameStep(state, ports);
  ports.Sleep(FramePause);
  return goes_on;
}

void HeldFramePass(GaugeState& state, FrameLoopPorts& ports) { FrameStep(state, ports); }

void ResetClockState(GaugeState& state) {
  state.ChronoAngle.Set(0);
  state.ChronoState.Set(ChronoIdle);
  state.ChronoMinutes.Set(0);
  state.EtState.Set(EtIdle);
  state.EtMinutes.Set(0);
  state.EtSeconds.Set(0);
  state.ButtonLatch.Set(0);
  state.AckRequest.Set(0);
  state.ChronoLamp.Set(LampDark);
  state.EtLamp.Set(LampDark);
}

void RunClockApp() {
  // Before the first worker: every thread of the process keeps its pace and its 1 ms sleeps.
  AskNotToBeThrottled();
  // Never destroyed: _Exit ends the process before this frame unwinds.
  Program program;
  program.link.StartConnector();
  RunOnScreen(program);
  EndProcess(program);
}

}  // namespace vestrano
