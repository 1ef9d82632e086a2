// ComposeFrame against a recording sprite layer: which layers a state draws, where, with which
// intensity, rotation and blend mode, and in which order; when a frame is presented at all; and
// when a layer that keeps a frame is drawn again and when its kept frame is shown instead.
#include "display/compose_frame.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixed_local_time.h"

namespace vestrano {
namespace {

using namespace std::chrono_literals;

// Source ids stand for the pictures, so a recorded draw names its sprite.
enum : int { Face = 1, Hand, LinkLamp, Backlight, LinkGlow, Indicator, Digit0 = 100 };

class RecordingLayer final : public SpriteLayer {
 public:
  std::vector<std::string> calls;
  bool keeps_frames = false;  // a layer without a kept frame unless a test asks for one
  bool kept_frame_lost = false;
  bool repaint = false;  // taken by the next frame

  SourceSprite CreateSource(DecodedPicture) override { return {}; }
  void SetFiltering(TextureFilter) override { calls.push_back("filter"); }
  void Clear(Rgb c) override {
    calls.push_back("clear " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                    std::to_string(c.b));
  }
  void BeginSprites() override { calls.push_back("begin"); }
  void EndSprites() override { calls.push_back("end"); }
  void SetBlendMode(BlendMode mode) override { blend_ = mode; }
  void Draw(const WorkingSprite& s, int x, int y, std::uint8_t intensity) override {
    std::ostringstream out;
    out << Name(s.source.id) << " " << x << "," << y << " i" << int{intensity} << " "
        << BlendName(blend_);
    if (s.angle_degrees != 0) out << " a" << s.angle_degrees;
    calls.push_back(out.str());
  }
  void Present() override { calls.push_back(std::string("present ") + BlendName(blend_)); }
  bool TakeRepaintRequest() override { return std::exchange(repaint, false); }
  std::uint64_t BeginKeptFrame() override {
    if (!keeps_frames) return 0;
    calls.push_back("keep");
    kept_frame_lost = false;
    return ++stamp_;
  }
  void EndKeptFrame() override { calls.push_back("kept"); }
  bool ShowKeptFrame(std::uint64_t stamp) override {
    if (!keeps_frames || kept_frame_lost || stamp != stamp_) return false;
    calls.push_back("show kept");
    return true;
  }

 private:
  static std::string Name(int id) {
    switch (id) {
      case Face:
        return "face";
      case Hand:
        return "hand";
      case LinkLamp:
        return "linklamp";
      case Backlight:
        return "backlight";
      case LinkGlow:
        return "linkglow";
      case Indicator:
        return "indicator";
      default:
        return "digit" + std::to_string(id - Digit0);
    }
  }
  static const char* BlendName(BlendMode mode) {
    switch (mode) {
      case BlendMode::Normal:
        return "normal";
      case BlendMode::Shadow:
        return "shadow";
      case BlendMode::Backlight:
        return "backlit";
    }
    return "?";
  }
  BlendMode blend_ = BlendMode::Normal;
  std::uint64_t stamp_ = 0;
};

WorkingSprite Sprite(int id) { return WorkingSprite{SourceSprite{id, 10, 10}}; }

struct Frame {
  RecordingLayer layer;
  Artwork art;
  Readouts readouts;
  FixedLocalTime clock{{2024, 3, 9, 12, 34}};
  FrameParts parts{layer, art, readouts, clock};  // kept from frame to frame, as in the program
  TimePoint now{};  // passes within the same second unless a test moves it on

  Frame() {
    art.FaceSprite = Sprite(Face);
    art.HandSprite = Sprite(Hand);
    art.LinkLampSprite = Sprite(LinkLamp);
    art.BacklightSprite = Sprite(Backlight);
    art.LinkGlowSprite = Sprite(LinkGlow);
    art.IndicatorSprite = Sprite(Indicator);
    for (int d = 0; d < DigitSpriteCount; ++d) art.DigitSprites[d] = Sprite(Digit0 + d);
    LayOutReadouts(readouts);
  }

  std::vector<std::string> Compose(const GaugeState& state) {
    ComposeFrame(state, parts, now);
    return layer.calls;
  }

  // The eight digit draws the readouts ask for, as they stand after the frame filled them.
  std::vector<std::string> DigitDraws() const {
    std::vector<std::string> draws;
    for (const DigitRow* row : {&readouts.UpperRow, &readouts.LowerRow})
      for (const DigitSlot& slot : *row)
        draws.push_back("digit" + std::to_string(slot.digit) + " " + std::to_string(slot.x) + "," +
                        std::to_string(slot.y) + " i255 normal");
    return draws;
  }
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ComposeFrame, QuietFrameDrawsDigitsFaceHandAndShadowOnly) {
  Frame frame;
  GaugeState state;
  state.LinkFlag.Set(1);
  state.ChronoLamp.Set(LampDark);
  state.EtLamp.Set(LampDark);
  const auto calls = frame.Compose(state);
  const auto expected = Concat(Concat({"clear 15,15,15", "begin"}, frame.DigitDraws()),
                               {"face 0,1 i255 normal", "hand 3,3 i100 shadow",
                                "hand 0,0 i255 normal", "end", "present normal"});
  EXPECT_EQ(calls, expected);
}

TEST(ComposeFrame, EveryLayerInItsOrderWithItsBlendMode) {
  Frame frame;
  GaugeState state;
  state.LinkFlag.Set(0);
  state.ChronoLamp.Set(LampLit);
  state.EtLamp.Set(LampLit);
  state.ChronoAngle.Set(90);
  state.LightsWord.Set(0x20);
  state.BacklightSwitch.Set(1);
  const auto calls = frame.Compose(state);
  const auto expected = Concat(
      Concat({"clear 15,15,15", "begin"}, frame.DigitDraws()),
      {"face 0,1 i255 normal", "indicator 237,353 i255 normal", "indicator 158,353 i255 normal",
       "hand 3,3 i100 shadow a90", "hand 0,0 i255 normal a90", "backlight 0,0 i200 backlit",
       // The link lamp keeps the backlight's blend mode.
       "linklamp 40,40 i255 backlit", "linkglow 40,40 i255 backlit", "end", "present normal"});
  EXPECT_EQ(calls, expected);
}

bool Drew(const std::vector<std::string>& calls, const std::string& prefix) {
  for (const auto& call : calls)
    if (call.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(ComposeFrame, OnlyLampValueOneLightsALamp) {
  const struct {
    std::int8_t chrono, et;
    bool chr_drawn, et_drawn;
  } cases[] = {
      {LampLit, LampDark, true, false},
      {LampDark, LampLit, false, true},
      {0, 0, false, false},
      {LampDark, LampDark, false, false},
      {2, 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "chrono " << int{c.chrono} << " et " << int{c.et});
    Frame frame;
    GaugeState state;
    state.ChronoLamp.Set(c.chrono);
    state.EtLamp.Set(c.et);
    const auto calls = frame.Compose(state);
    EXPECT_EQ(Drew(calls, "indicator 237,353"), c.chr_drawn);
    EXPECT_EQ(Drew(calls, "indicator 158,353"), c.et_drawn);
  }
}

TEST(ComposeFrame, BacklightNeedsThePanelLightsBitAndTheSwitch) {
  const struct {
    std::uint16_t lights;
    std::int8_t backlight_switch;
    bool drawn;
  } cases[] = {
      {0x20, 1, true},  {0xFFFF, -1, true}, {0x20, 0, false},
      {0x00, 1, false}, {0xFFDF, 1, false}, {0x0000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "lights " << c.lights << " switch " << int{c.backlight_switch});
    Frame frame;
    GaugeState state;
    state.LightsWord.Set(c.lights);
    state.BacklightSwitch.Set(c.backlight_switch);
    const auto calls = frame.Compose(state);
    EXPECT_EQ(Drew(calls, "backlight 0,0 i200 backlit"), c.drawn);
    // With the link down the lamp follows whichever mode the backlight left.
    EXPECT_TRUE(
        Drew(calls, c.drawn ? "linklamp 40,40 i255 backlit" : "linklamp 40,40 i255 normal"));
    EXPECT_EQ(calls.back(), "present normal");
  }
}

TEST(ComposeFrame, LinkLampOnlyWhileTheLinkIsDown) {
  for (std::uint8_t flag : {0, 1, 255}) {
    Frame frame;
    GaugeState state;
    state.LinkFlag.Set(flag);
    const auto calls = frame.Compose(state);
    EXPECT_EQ(Drew(calls, "linklamp"), flag == 0) << int{flag};
    EXPECT_EQ(Drew(calls, "linkglow"), flag == 0) << int{flag};
  }
}

TEST(ComposeFrame, HandTakesTheChronographAngleEachFrame) {
  Frame frame;
  GaugeState state;
  for (std::uint16_t angle : {6, 360, 0}) {
    state.ChronoAngle.Set(angle);
    frame.layer.calls.clear();
    const auto calls = frame.Compose(state);
    const std::string suffix = angle == 0 ? "" : " a" + std::to_string(angle);
    EXPECT_TRUE(Drew(calls, "hand 0,0 i255 normal" + suffix)) << angle;
    EXPECT_TRUE(Drew(calls, "hand 3,3 i100 shadow" + suffix)) << angle;
  }
}

// The draws of one full frame of `state` on a layer that keeps no frame.
std::vector<std::string> FullDrawing(const GaugeState& state, const LocalDateTime& now) {
  Frame frame;
  frame.clock.now = now;
  return frame.Compose(state);
}

// A running clock's state: link up, chronograph running with its lamp lit, backlight on.
void SetBusy(GaugeState& state) {
  state.LinkFlag.Set(1);
  state.ChronoState.Set(ChronoRunning);
  state.ChronoLamp.Set(LampLit);
  state.ChronoAngle.Set(42);
  state.ChronoMinutes.Set(7);
  state.EtLamp.Set(LampDark);
  state.LightsWord.Set(0x20);
  state.BacklightSwitch.Set(1);
}

using Calls = std::vector<std::string>;

// A full drawing's calls made into the kept frame instead, which is then shown and presented.
Calls ThroughTheKeptFrame(const Calls& drawing) {
  Calls calls = {"keep"};
  calls.insert(calls.end(), drawing.begin(), drawing.end() - 1);
  calls.insert(calls.end(), {"kept", "show kept", drawing.back()});
  return calls;
}

// The busy state's frame composed once, on a layer that keeps a frame or on one that does not,
// and what presenting that unchanged picture again asks of the layer: to show its kept frame, or
// to draw the whole picture once more.
struct ComposedOnce {
  explicit ComposedOnce(bool keeps_frames) {
    frame.layer.keeps_frames = keeps_frames;
    SetBusy(state);
    const auto drawing = FullDrawing(state, frame.clock.now);
    again = keeps_frames ? Calls{"show kept", "present normal"} : drawing;
    frame.Compose(state);
  }

  Frame frame;
  GaugeState state;
  Calls again;
};

TEST(ComposeFrame, KeptFrameIsDrawnOnceAndShownWhenTheUnchangedPictureIsPresentedAgain) {
  Frame frame;
  frame.layer.keeps_frames = true;
  GaugeState state;
  SetBusy(state);
  const auto first = frame.Compose(state);
  const auto drawing = FullDrawing(state, frame.clock.now);
  // The whole drawing goes into the kept frame, which is then shown and presented.
  EXPECT_EQ(first, ThroughTheKeptFrame(drawing));
  // The unchanged picture is presented again only when asked for, from the kept frame.
  for (int pass = 0; pass < 3; ++pass) {
    frame.layer.calls.clear();
    frame.layer.repaint = true;
    EXPECT_EQ(frame.Compose(state), (Calls{"show kept", "present normal"}));
  }
}

TEST(ComposeFrame, PassesAtRestPresentNothingUntilThePictureIsASecondOld) {
  for (const bool keeps_frames : {true, false}) {
    SCOPED_TRACE(keeps_frames ? "layer keeps a frame" : "layer keeps none");
    ComposedOnce busy(keeps_frames);
    auto& [frame, state, again] = busy;
    // One pass every 10 ms: the picture on screen is left alone for a second, then presented
    // again, and the second starts anew from that present.
    const struct {
      Milliseconds since_first;
      bool presented;
    } passes[] = {{10ms, false},  {500ms, false},  {990ms, false},  {999ms, false},
                  {1000ms, true}, {1010ms, false}, {1999ms, false}, {2000ms, true}};
    const TimePoint first = frame.now;
    for (const auto& pass : passes) {
      SCOPED_TRACE(pass.since_first.count());
      frame.layer.calls.clear();
      frame.now = first + pass.since_first;
      const bool presented = ComposeFrame(state, frame.parts, frame.now);
      EXPECT_EQ(presented, pass.presented);
      EXPECT_EQ(frame.layer.calls, pass.presented ? again : Calls{});
    }
  }
}

TEST(ComposeFrame, RepaintRequestPresentsTheUnchangedPictureOnce) {
  for (const bool keeps_frames : {true, false}) {
    SCOPED_TRACE(keeps_frames ? "layer keeps a frame" : "layer keeps none");
    ComposedOnce busy(keeps_frames);
    auto& [frame, state, again] = busy;
    frame.layer.calls.clear();
    frame.layer.repaint = true;  // e.g. the window was uncovered
    EXPECT_EQ(frame.Compose(state), again);
    frame.layer.calls.clear();
    EXPECT_EQ(frame.Compose(state), Calls{}) << "the request was taken";
  }
}

TEST(ComposeFrame, EachChangeInWhatTheFrameShowsDrawsAndPresentsItAndNothingElseDoes) {
  const struct {
    const char* name;
    void (*change)(GaugeState&, LocalDateTime&);
    bool drawn_again;
  } cases[] = {
      {"hand one step", [](GaugeState& s, LocalDateTime&) { s.ChronoAngle.Set(48); }, true},
      {"hand a full turn", [](GaugeState& s, LocalDateTime&) { s.ChronoAngle.Set(402); }, true},
      {"chronograph minute", [](GaugeState& s, LocalDateTime&) { s.ChronoMinutes.Set(8); }, true},
      {"local minute", [](GaugeState&, LocalDateTime& t) { t.minute = 35; }, true},
      {"local hour", [](GaugeState&, LocalDateTime& t) { t.hour = 13; }, true},
      {"date mode", [](GaugeState& s, LocalDateTime&) { s.DisplayMode.Set(ModeDate); }, true},
      {"chronograph reset shows blank",
       [](GaugeState& s, LocalDateTime&) { s.ChronoState.Set(ChronoIdle); }, true},
      {"CHR lamp dark", [](GaugeState& s, LocalDateTime&) { s.ChronoLamp.Set(LampDark); }, true},
      {"ET lamp lit", [](GaugeState& s, LocalDateTime&) { s.EtLamp.Set(LampLit); }, true},
      {"panel lights off", [](GaugeState& s, LocalDateTime&) { s.LightsWord.Set(0); }, true},
      {"backlight switch off", [](GaugeState& s, LocalDateTime&) { s.BacklightSwitch.Set(0); },
       true},
      {"link down", [](GaugeState& s, LocalDateTime&) { s.LinkFlag.Set(0); }, true},
      // Changes that leave the picture as it was.
      {"ET lamp from dark to 0", [](GaugeState& s, LocalDateTime&) { s.EtLamp.Set(0); }, false},
      {"other lights bits", [](GaugeState& s, LocalDateTime&) { s.LightsWord.Set(0xFFFF); }, false},
      {"link flag 1 to 255", [](GaugeState& s, LocalDateTime&) { s.LinkFlag.Set(255); }, false},
      {"elapsed minutes behind the chronograph",
       [](GaugeState& s, LocalDateTime&) { s.EtMinutes.Set(5); }, false},
      {"local seconds pass, same minute", [](GaugeState&, LocalDateTime&) {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    frame.layer.keeps_frames = true;
    GaugeState state;
    SetBusy(state);
    frame.Compose(state);
    c.change(state, frame.clock.now);
    frame.layer.calls.clear();
    const auto calls = frame.Compose(state);
    if (!c.drawn_again) {
      EXPECT_EQ(calls, Calls{}) << "the picture on screen is the same: nothing to present";
      continue;
    }
    const auto drawing = FullDrawing(state, frame.clock.now);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "keep");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end() - 3),
              std::vector<std::string>(drawing.begin(), drawing.end() - 1));
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"kept", "show kept", "present normal"}));
  }
}

TEST(ComposeFrame, LostKeptFrameIsDrawnAgain) {
  Frame frame;
  frame.layer.keeps_frames = true;
  GaugeState state;
  SetBusy(state);
  frame.Compose(state);
  // The display device was reset: the layer lost the kept frame and asks for a repaint.
  frame.layer.kept_frame_lost = true;
  frame.layer.repaint = true;
  frame.layer.calls.clear();
  const auto calls = frame.Compose(state);
  EXPECT_EQ(calls.front(), "keep");
  EXPECT_TRUE(Drew(calls, "hand 0,0 i255 normal a42"));
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"show kept", "present normal"}));
}

TEST(ComposeFrame,
     FirstPictureAtTheInstrumentsSideGoesStraightToTheBackBufferTheNextIntoTheKeptFrame) {
  const struct {
    std::uint16_t window_side;
    bool straight;
  } cases[] = {{InstrumentSide, true}, {219, false}, {657, false}, {0, false}};  // 0: not loaded
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_side);
    Frame frame;
    frame.layer.keeps_frames = true;
    GaugeState state;
    SetBusy(state);
    state.WindowSide.Set(c.window_side);
    const auto drawing = FullDrawing(state, frame.clock.now);
    const Calls through_the_kept_frame = ThroughTheKeptFrame(drawing);
    EXPECT_EQ(frame.Compose(state), c.straight ? drawing : through_the_kept_frame);
    // The same picture asked for again: from the kept frame, made now if the first went straight.
    frame.layer.calls.clear();
    frame.layer.repaint = true;
    const Calls again = c.straight ? through_the_kept_frame : Calls{"show kept", "present normal"};
    EXPECT_EQ(frame.Compose(state), again);
  }
}

TEST(ComposeFrame, LayerWithoutAKeptFrameDrawsEveryPresentedFrameInFull) {
  Frame frame;
  GaugeState state;
  SetBusy(state);
  const auto drawing = frame.Compose(state);
  for (int pass = 0; pass < 2; ++pass) {
    frame.layer.calls.clear();
    frame.now += StalePictureLimit;
    EXPECT_EQ(frame.Compose(state), drawing);
  }
}

}  // namespace
}  // namespace vestrano
