// The digits a composed frame shows, read back from its pixels: each of the eight cells seen
// through the face's windows is matched against the eleven digit pictures, and the readouts
// must show the clock and the counters the frame was given.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <string>

#include "assets/embedded_assets.h"
#include "display/artwork.h"
#include "display/compose_frame.h"
#include "tests/display/screen_fixture.h"
#include "tests/support/fixed_local_time.h"

namespace vestrano::testing_screen {
namespace {

// Digit cells of a row, window pixels: slot s starts at x 99 + 58 s; the face's window shows
// x 106 to 326 and, of each cell, the rows from 5 to 86 (upper y 119 to 200, lower 246 to 327).
// A margin keeps off the windows' bevels and rounded corners.
constexpr int CellLeft = 99, CellWidth = 58;
constexpr int UpperCellTop = 114, LowerCellTop = 238;
constexpr int SeenLeft = 106 + 6, SeenRight = 326 - 6;
constexpr int SeenTopRow = 5 + 6, SeenBottomRow = 86 - 6;

// Mean difference per channel between the frame and a digit picture over the seen part of
// the cell at (cell_x, cell_y).
double CellDifference(const DecodedPicture& frame, const DecodedPicture& digit, int cell_x,
                      int cell_y) {
  long total = 0, samples = 0;
  for (int v = SeenTopRow; v <= SeenBottomRow; ++v) {
    for (int u = 0; u < CellWidth; ++u) {
      const int x = cell_x + u;
      if (x < SeenLeft || x > SeenRight) continue;
      const Pixel shown = At(frame, x, cell_y + v), drawn = At(digit, u, v);
      total +=
          std::abs(shown.r - drawn.r) + std::abs(shown.g - drawn.g) + std::abs(shown.b - drawn.b);
      samples += 3;
    }
  }
  return double(total) / double(samples);
}

// The row's four digits as text: the best-matching picture of each cell, '-' for the blank
// cell, '?' where no picture matches closely.
using DigitPictures = std::array<DecodedPicture, DigitSpriteCount>;

DigitPictures DecodeDigitPictures() {
  DigitPictures digits;
  for (int d = 0; d < DigitSpriteCount; ++d)
    digits[d] = DecodePicture(assets::Picture(assets::FirstDigitPicture + d));
  return digits;
}

std::string ReadRow(const DecodedPicture& frame, const DigitPictures& digits, int cell_y) {
  std::string row;
  for (int slot = 0; slot < 4; ++slot) {
    const int cell_x = CellLeft + CellWidth * slot;
    int best = -1;
    double best_difference = std::numeric_limits<double>::max();
    for (int d = 0; d < DigitSpriteCount; ++d) {
      const double difference = CellDifference(frame, digits[d], cell_x, cell_y);
      if (difference < best_difference) best = d, best_difference = difference;
    }
    row += best_difference > 2.0 ? '?' : best == DigitBlank ? '-' : char('0' + best);
  }
  return row;
}

using FrameDigits = ScreenTest;

TEST_F(FrameDigits, ReadoutsShowTheClockAndTheCountersGiven) {
  CapturingLayer capture(*layer_);
  Artwork art = LoadArtwork(capture);
  Readouts readouts;
  LayOutReadouts(readouts);
  const DigitPictures digits = DecodeDigitPictures();

  const struct {
    const char* name;
    LocalDateTime now;  // year, month, day, hour, minute
    std::uint8_t mode, chrono_state;
    std::uint16_t chrono_minutes;
    std::uint8_t et_state;
    std::uint16_t et_minutes;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"time, chronograph running",
       {2026, 12, 17, 9, 5},
       ModeTime,
       ChronoRunning,
       123,
       EtIdle,
       0,
       "0905",
       "0123"},
      {"time, elapsed time stopped",
       {2026, 12, 17, 23, 59},
       ModeTime,
       ChronoIdle,
       0,
       EtStopped,
       7,
       "2359",
       "0007"},
      {"midnight, all idle",
       {2027, 1, 1, 0, 0},
       ModeTime,
       ChronoIdle,
       0,
       EtIdle,
       0,
       "0000",
       "----"},
      {"time, chronograph over the four digits",
       {2026, 6, 30, 18, 46},
       ModeTime,
       ChronoStopped,
       65535,
       EtRunning,
       42,
       "1846",
       "6553"},
      {"date while the chronograph runs",
       {2026, 3, 7, 14, 30},
       ModeDate,
       ChronoRunning,
       5,
       EtIdle,
       0,
       "0703",
       "2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GaugeState state;
    state.DisplayMode.Set(c.mode);
    state.ChronoState.Set(c.chrono_state);
    state.ChronoMinutes.Set(c.chrono_minutes);
    state.EtState.Set(c.et_state);
    state.EtMinutes.Set(c.et_minutes);
    state.ChronoAngle.Set(90);  // the hand lies between the two windows
    state.LinkFlag.Set(1);
    const FixedLocalTime clock(c.now);
    FrameParts parts{capture, art, readouts, clock};
    ComposeFrame(state, parts);
    ASSERT_EQ(capture.presented.width, ClientSize);
    EXPECT_EQ(ReadRow(capture.presented, digits, UpperCellTop), c.upper);
    EXPECT_EQ(ReadRow(capture.presented, digits, LowerCellTop), c.lower);
  }
}

}  // namespace
}  // namespace vestrano::testing_screen
