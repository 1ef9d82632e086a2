// Frames shown from the kept frame are the frames a full drawing gives, and the screen always
// shows the picture of the current state although unchanged pictures are not presented again.
// The clock's own artwork on a real surface is driven through what a run of the clock goes
// through (start-up, link up and down, the chronograph's steps and fly-back, the minute turning
// over, date mode, the lamps, the backlight on and off, a device reset), one frame-loop pass
// after another. After every pass the picture presented last is compared with a full drawing of
// the same state made afresh in a second window: pixel for pixel with one drawn into that
// window's kept frame as the clock draws, and within one step per channel with one drawn
// straight on its back buffer (OpenGL rasterises the rotated hand into a render target with its
// rows turned the other way, which can round a few of its edge pixels one step apart). After
// each change, a pass with nothing changed must present nothing, and the safety net a second
// later presents the kept frame. A device reset must lead to a new kept frame and a present at
// once. With OpenGL, a stand-in library makes the driver refuse the kept frame for a while, as a
// driver may at any frame: the clock must then draw on the back buffer, and take the kept frame
// up again once it is accepted.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/gauge_state.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "tests/display/screen_fixture.h"
#include "tests/support/fixed_local_time.h"
#if !defined(_WIN32)
#include "tests/display/refusing_gl.h"
#endif

namespace vestrano::testing_screen {
namespace {

// A state change made between two passes, named for the failure message.
struct Step {
  const char* name;
  std::function<void(GaugeState&, FixedLocalTime&)> change;
};

// The first pixel with a channel more than `tolerance` apart and how many are; success when
// none is.
::testing::AssertionResult SamePixels(const DecodedPicture& kept, const DecodedPicture& full,
                                      int tolerance = 0) {
  if (kept.width != full.width || kept.height != full.height || full.Empty())
    return ::testing::AssertionFailure() << "frame sizes " << kept.width << "x" << kept.height
                                         << " and " << full.width << "x" << full.height;
  int differing = 0, first_x = 0, first_y = 0;
  for (int y = 0; y < full.height; ++y)
    for (int x = 0; x < full.width; ++x) {
      const Pixel a = At(kept, x, y), b = At(full, x, y);
      if (Near(a, b, tolerance)) continue;
      if (differing++ == 0) first_x = x, first_y = y;
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " pixels differ, the first at " << first_x << "," << first_y << ": shown "
         << At(kept, first_x, first_y) << ", full drawing " << At(full, first_x, first_y);
}

void PushResetEvent(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

class KeptFrameScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (HasFatalFailure()) return;
    reference_window_ = OpenWindow({PositionUnset, PositionUnset}, "Vestrano reference");
    ASSERT_TRUE(reference_window_);
    auto* reference = dynamic_cast<SdlSpriteLayer*>(reference_window_->OpenSurface());
    ASSERT_NE(reference, nullptr);

    clock_layer_ = std::make_unique<CapturingLayer>(*layer_, true);
    art_ = LoadArtwork(*clock_layer_);
    LayOutReadouts(readouts_);
    parts_ = std::make_unique<FrameParts>(FrameParts{*clock_layer_, art_, readouts_, clock_});

    kept_reference_ = std::make_unique<CapturingLayer>(*reference, true);
    back_buffer_reference_ = std::make_unique<CapturingLayer>(*reference, false);
    reference_art_ = LoadArtwork(*reference);
    LayOutReadouts(reference_readouts_);
  }

  void TearDown() override {
    reference_window_.reset();
    ScreenTest::TearDown();
  }

  // A full drawing of the current state, from nothing kept, on `layer`.
  const DecodedPicture& FullDrawing(CapturingLayer& layer) {
    FrameParts fresh{layer, reference_art_, reference_readouts_, clock_};
    ComposeFrame(state_, fresh);
    return layer.presented;
  }

  // One pass at now_: the frame as the clock composes it, then the picture on screen (the one
  // presented last, by this pass or an earlier one) against full drawings of the same state.
  // Whether the pass presented.
  bool Pass(const std::string& name) {
    SCOPED_TRACE(name);
    const bool presented = ComposeFrame(state_, *parts_, now_);
    const DecodedPicture& shown = clock_layer_->presented;
    EXPECT_TRUE(SamePixels(shown, FullDrawing(*kept_reference_)));
    EXPECT_TRUE(SamePixels(shown, FullDrawing(*back_buffer_reference_), 1));
    TakeEvents();
    return presented;
  }

  void TakeEvents() {
    for (Window* window : {window_.get(), reference_window_.get()})
      while (window->NextEvent() != EventNone) {
      }
  }

  // Each step is followed by a pass with nothing changed, which presents nothing, and a pass a
  // second later, which shows the kept frame.
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      step.change(state_, clock_);
      Pass(step.name);
      EXPECT_FALSE(Pass(std::string(step.name) + ", next pass")) << step.name;
      now_ += StalePictureLimit;
      EXPECT_TRUE(Pass(std::string(step.name) + ", a second later")) << step.name;
    }
  }

  TimePoint now_{};  // moved on by hand: only the safety net reads it

  GaugeState state_;
  FixedLocalTime clock_{{2026, 12, 17, 9, 59}};
  // The clock's frames, in the fixture's window.
  std::unique_ptr<CapturingLayer> clock_layer_;
  Artwork art_;
  Readouts readouts_;
  std::unique_ptr<FrameParts> parts_;
  // Full drawings, in a window of their own, so that they never touch the clock's kept frame.
  std::unique_ptr<Window> reference_window_;
  std::unique_ptr<CapturingLayer> kept_reference_, back_buffer_reference_;
  Artwork reference_art_;
  Readouts reference_readouts_;
};

TEST_F(KeptFrameScreen, EveryFrameOfARunIsTheFullDrawingOfItsState) {
  const auto hand = [](std::uint16_t angle) {
    return [angle](GaugeState& s, FixedLocalTime&) { s.ChronoAngle.Set(angle); };
  };
  std::vector<Step> steps = {
      {"start-up, all zero, link down", [](GaugeState&, FixedLocalTime&) {}},
      {"clock state reset, lamps dark",
       [](GaugeState& s, FixedLocalTime&) {
         s.ChronoLamp.Set(LampDark);
         s.EtLamp.Set(LampDark);
       }},
      {"link up", [](GaugeState& s, FixedLocalTime&) { s.LinkFlag.Set(1); }},
      {"chronograph started",
       [](GaugeState& s, FixedLocalTime&) {
         s.ChronoState.Set(ChronoRunning);
         s.ChronoLamp.Set(LampLit);
         s.ChronoAngle.Set(6);
       }},
      {"hand 12", hand(12)},
      {"hand 18", hand(18)},
      {"lamp blinks dark", [](GaugeState& s, FixedLocalTime&) { s.ChronoLamp.Set(LampDark); }},
      {"hand 354", hand(354)},
      {"hand 360, minute 1",
       [](GaugeState& s, FixedLocalTime&) {
         s.ChronoAngle.Set(360);
         s.ChronoMinutes.Set(1);
         s.ChronoLamp.Set(LampLit);
       }},
      {"local minute turns over to 10:00",
       [](GaugeState&, FixedLocalTime& t) { t.now.hour = 10, t.now.minute = 0; }},
      {"date mode", [](GaugeState& s, FixedLocalTime&) { s.DisplayMode.Set(ModeDate); }},
      {"time mode", [](GaugeState& s, FixedLocalTime&) { s.DisplayMode.Set(ModeTime); }},
      {"elapsed time running, lamp lit",
       [](GaugeState& s, FixedLocalTime&) {
         s.EtState.Set(EtRunning);
         s.EtLamp.Set(LampLit);
         s.EtMinutes.Set(3);
       }},
      {"backlight on",
       [](GaugeState& s, FixedLocalTime&) {
         s.LightsWord.Set(0x20);
         s.BacklightSwitch.Set(1);
       }},
      {"link down under the backlight", [](GaugeState& s, FixedLocalTime&) { s.LinkFlag.Set(0); }},
      {"backlight switch off", [](GaugeState& s, FixedLocalTime&) { s.BacklightSwitch.Set(0); }},
      {"switch on, lights bit off",
       [](GaugeState& s, FixedLocalTime&) {
         s.BacklightSwitch.Set(1);
         s.LightsWord.Set(0xFFDF);
       }},
      {"link up again", [](GaugeState& s, FixedLocalTime&) { s.LinkFlag.Set(1); }},
      {"chronograph stopped at 135",
       [](GaugeState& s, FixedLocalTime&) {
         s.ChronoState.Set(ChronoStopped);
         s.ChronoAngle.Set(135);
       }},
  };
  // The fly-back: a degree a pass down to the top, then the chronograph idle again.
  for (std::uint16_t angle = 134; angle >= 125; --angle) steps.push_back({"fly-back", hand(angle)});
  steps.push_back({"fly-back ends at the top", [](GaugeState& s, FixedLocalTime&) {
                     s.ChronoAngle.Set(0);
                     s.ChronoState.Set(ChronoIdle);
                     s.ChronoLamp.Set(LampDark);
                   }});
  steps.push_back(
      {"lamp flag 0, drawn as dark", [](GaugeState& s, FixedLocalTime&) { s.EtLamp.Set(0); }});
  steps.push_back({"elapsed time reset", [](GaugeState& s, FixedLocalTime&) {
                     s.EtState.Set(EtIdle);
                     s.EtMinutes.Set(0);
                   }});
  Run(steps);
}

TEST_F(KeptFrameScreen, DeviceResetLeadsToANewKeptFramePresentedAtOnce) {
  state_.LinkFlag.Set(1);
  state_.ChronoLamp.Set(LampLit);
  state_.ChronoAngle.Set(42);
  state_.LightsWord.Set(0x20);
  state_.BacklightSwitch.Set(1);
  ASSERT_TRUE(Pass("before the reset"));
  for (Uint32 type : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(Pass("at rest before the reset"));
    const int begun = clock_layer_->kept_frames_begun;
    PushResetEvent(type);
    TakeEvents();
    // Nothing the frame shows changed and no second has passed: only the reset asks for it.
    EXPECT_TRUE(Pass("after reset event " + std::to_string(type)));
    EXPECT_EQ(clock_layer_->kept_frames_begun, begun + 1) << "the lost kept frame was shown";
    EXPECT_FALSE(Pass("the pass after"));
    EXPECT_EQ(clock_layer_->kept_frames_begun, begun + 1);
  }
}

// The clock's first picture, at the instrument's side, goes straight onto the back buffer without
// waiting for the kept frame to be made; it is the kept frame's picture pixel for pixel, and the
// kept frame is made at the next present.
TEST_F(KeptFrameScreen, FirstPictureStraightOnTheBackBufferIsTheKeptFramesPicture) {
  // As at start-up: the link down, the hand at the top, the settings read.
  const DecodedPicture reference = FullDrawing(*kept_reference_);  // before the side is set
  ASSERT_EQ(kept_reference_->kept_frames_begun, 1);
  state_.WindowSide.Set(InstrumentSide);
  ASSERT_TRUE(ComposeFrame(state_, *parts_, now_));
  EXPECT_EQ(clock_layer_->kept_frames_begun, 0);
  EXPECT_TRUE(SamePixels(clock_layer_->presented, reference));
  TakeEvents();
  now_ += StalePictureLimit;
  ASSERT_TRUE(ComposeFrame(state_, *parts_, now_));
  EXPECT_EQ(clock_layer_->kept_frames_begun, 1);
  EXPECT_EQ(clock_layer_->kept_frames_shown, 1);
  EXPECT_TRUE(SamePixels(clock_layer_->presented, reference));
}

#if !defined(_WIN32)
class RefusedKeptFrameScreen : public KeptFrameScreen {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadRefusingGlInSdl());
    KeptFrameScreen::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RefusingGlInUse()) << "SDL's renderer does not draw through the stand-in library";
  }
  void TearDown() override {
    RefuseRenderTargets(false);
    KeptFrameScreen::TearDown();
  }
};

TEST_F(RefusedKeptFrameScreen, RefusedKeptFrameFallsBackToTheBackBufferUntilAcceptedAgain) {
  const struct {
    const char* name;
    bool refused;
    std::function<void(GaugeState&)> change;
  } phases[] = {
      {"refused from the first frame", true, [](GaugeState&) {}},
      {"accepted", false,
       [](GaugeState& s) {
         s.LinkFlag.Set(1);
         s.ChronoAngle.Set(6);
       }},
      {"refused after a kept frame was shown", true,
       [](GaugeState& s) {
         s.LinkFlag.Set(0);
         s.ChronoLamp.Set(LampLit);
         s.ChronoAngle.Set(12);
       }},
      {"accepted again", false, [](GaugeState& s) { s.ChronoAngle.Set(18); }},
  };
  for (const auto& phase : phases) {
    RefuseRenderTargets(phase.refused);
    phase.change(state_);
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(::testing::Message() << phase.name << ", pass " << pass);
      const int begun = clock_layer_->kept_frames_begun;
      const int shown = clock_layer_->kept_frames_shown;
      // The passes after the change present the same picture again, a second apart.
      if (pass > 0) now_ += StalePictureLimit;
      EXPECT_TRUE(Pass(phase.name));  // what is shown is the full drawing of the state
      if (phase.refused) {
        EXPECT_EQ(clock_layer_->kept_frames_begun, begun) << "a refused kept frame was drawn into";
        EXPECT_EQ(clock_layer_->kept_frames_shown, shown) << "a refused kept frame was shown";
      } else {
        // The first pass draws the kept frame anew, the ones after only show it.
        EXPECT_EQ(clock_layer_->kept_frames_begun, begun + (pass == 0 ? 1 : 0));
        EXPECT_EQ(clock_layer_->kept_frames_shown, shown + 1);
      }
    }
  }
}
#endif

}  // namespace
}  // namespace vestrano::testing_screen
