// vestrano.exe under Wine in a time zone five and a half hours east of Greenwich: the TIME
// readout read back from the screen shows UTC's hours and minutes with Utc = 1 and the local ones
// without; and, with SimTime = 1 against simpeer.exe, the simulator's (in any zone). Wine takes the
// zone from the Unix TZ of the programs it starts, not from a variable set inside them, so the test
// is run with TZ=XYZ-5:30 (tests/windows/CMakeLists.txt, scripts/test-windows-i686) and is skipped
// without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "assets/embedded_assets.h"
#include "display/picture_decoder.h"
#include "tests/windows/clock_fixture.h"
#include "tests/windows/windows_process.h"

namespace vestrano {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The zone the test and the clock run in: local time is UTC + 5:30, so that both the hour and
// the minute tell local time from UTC.
constexpr const char* kZone = "XYZ-5:30";
constexpr minutes kZoneOffset = 5h + 30min;

// How many times longer than on a machine the clock may take to show its first frame:
// VESTRANO_TEST_TIME_SCALE, set where the programs run under an emulator.
int TimeScale() {
  const char* scale = std::getenv("VESTRANO_TEST_TIME_SCALE");
  return scale && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// "hhmm" of a moment of the system clock, shifted by `offset`.
std::string HoursAndMinutes(system_clock::time_point when, minutes offset) {
  const auto shifted = floor<minutes>(when) + offset;
  const hh_mm_ss<minutes> time{shifted - floor<days>(shifted)};
  char text[8];
  std::snprintf(text, sizeof text, "%02d%02d", int(time.hours().count()),
                int(time.minutes().count()));
  return text;
}

// The digit cells of the upper row, window pixels, and the part of each that the face's window
// shows, with a margin off its bevel (x 106 to 326, rows 5 to 86 of the cell).
constexpr int kCellLeft = 99, kCellWidth = 58, kUpperCellTop = 114;
constexpr int kSeenLeft = 106 + 6, kSeenRight = 326 - 6, kSeenTopRow = 11, kSeenBottomRow = 80;
constexpr int kSampleStep = 3;  // a sparse grid: each screen pixel is a round trip to the screen

using DigitPictures = std::array<DecodedPicture, 11>;  // 0 to 9, then the blank cell

DigitPictures DecodeDigitPictures() {
  DigitPictures digits;
  for (int d = 0; d < 11; ++d)
    digits[d] = DecodePicture(assets::Picture(assets::FirstDigitPicture + d));
  return digits;
}

// A pixel of a digit cell as the screen shows it, at (u, v) of the cell.
struct CellSample {
  int u, v;
  testing::ScreenColour shown;
};

// How far the screen's picture may lie from the window's own coordinates, in pixels either way:
// the window system's idea of the client area's corner can differ from the screen by a few.
constexpr int kMaxShift = 3;

// The digit that best matches the samples with the picture shifted by (dx, dy), and how badly.
std::pair<int, long> BestDigit(const std::vector<CellSample>& samples, const DigitPictures& digits,
                               int dx, int dy) {
  std::pair<int, long> best{0, std::numeric_limits<long>::max()};
  for (int d = 0; d < 11; ++d) {
    const DecodedPicture& picture = digits[d];
    long difference = 0;
    for (const CellSample& s : samples) {
      const int u = std::clamp(s.u - dx, 0, picture.width - 1);
      const int v = std::clamp(s.v - dy, 0, picture.height - 1);
      const std::uint8_t* drawn = &picture.rgba[4 * (v * picture.width + u)];
      difference += std::abs(s.shown.r - drawn[0]) + std::abs(s.shown.g - drawn[1]) +
                    std::abs(s.shown.b - drawn[2]);
    }
    if (difference < best.second) best = {d, difference};
  }
  return best;
}

// The upper row as the screen shows it: for each cell the digit picture nearest on a grid of
// samples, '-' for the blank one, at the shift that fits the whole row best; nothing when the
// window's pixels cannot be read.
std::optional<std::string> ReadUpperRow(const DigitPictures& digits) {
  std::array<std::vector<CellSample>, 4> cells;
  for (int slot = 0; slot < 4; ++slot) {
    const int cell_x = kCellLeft + kCellWidth * slot;
    for (int v = kSeenTopRow; v <= kSeenBottomRow; v += kSampleStep) {
      for (int u = 1; u < kCellWidth; u += kSampleStep) {
        if (cell_x + u < kSeenLeft || cell_x + u > kSeenRight) continue;
        const auto shown =
            testing::ClientPixel(testing::kClockTitle, cell_x + u, kUpperCellTop + v);
        if (!shown) return std::nullopt;
        cells[slot].push_back({u, v, *shown});
      }
    }
  }
  std::string best_row;
  long best_total = std::numeric_limits<long>::max();
  for (int dy = -kMaxShift; dy <= kMaxShift; ++dy) {
    for (int dx = -kMaxShift; dx <= kMaxShift; ++dx) {
      std::string row;
      long total = 0;
      for (const std::vector<CellSample>& samples : cells) {
        const auto [digit, difference] = BestDigit(samples, digits, dx, dy);
        row += digit == 10 ? '-' : char('0' + digit);
        total += difference;
      }
      if (total < best_total) best_total = total, best_row = row;
    }
  }
  return best_row;
}

// The clock in a private folder, in the zone this test runs in.
class ClockUtcScreenTest : public testing::ClockInOwnFolderTest {};

TEST_F(ClockUtcScreenTest, TimeShowsUtcWithUtcOneAndLocalTimeWithout) {
  const char* zone = std::getenv("TZ");
  if (zone == nullptr || std::string(zone) != kZone) GTEST_SKIP() << "needs TZ=" << kZone;
  const DigitPictures digits = DecodeDigitPictures();
  const struct {
    const char* settings;
    minutes offset;  // of the time shown from UTC
    const char* written;
  } cases[] = {
      {"[system]\r\nUTC = 1\r\n", 0min, "Utc = 1\r\n"},
      {"[system]\r\nUtc = 0\r\n", kZoneOffset, "Utc = 0\r\n"},
      {"[system]\r\n", kZoneOffset, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    auto clock = StartClock(c.settings);
    ASSERT_NE(clock, nullptr);
    std::optional<std::string> shown;
    std::string expected;
    const auto deadline = steady_clock::now() + 30s * TimeScale();
    do {
      const std::string before = HoursAndMinutes(system_clock::now(), c.offset);
      shown = ReadUpperRow(digits);
      expected = HoursAndMinutes(system_clock::now(), c.offset);
      if (before != expected) continue;  // a minute turned while the row was read
      if (shown == expected) break;
      std::this_thread::sleep_for(200ms);
    } while (steady_clock::now() < deadline);
    EXPECT_EQ(shown.value_or("(unreadable)"), expected);
    EXPECT_EQ(CloseClock(*clock), testing::kFourKeysAsDefaults + std::string(c.written));
  }
}

// Reads the upper row until it shows `expected()` or the limit passes; what it showed last.
std::string UpperRowOnceItShows(const DigitPictures& digits,
                                const std::function<std::string()>& expected) {
  std::optional<std::string> shown;
  const auto deadline = steady_clock::now() + 30s * TimeScale();
  do {
    const std::string before = expected();
    shown = ReadUpperRow(digits);
    if (before != expected()) continue;  // a minute turned while the row was read
    if (shown == expected()) break;
    std::this_thread::sleep_for(200ms);
  } while (steady_clock::now() < deadline);
  return shown.value_or("(unreadable)");
}

// With SimTime = 1 against simpeer.exe: TIME shows the simulator's local time, or its zulu time
// with Utc = 1, and the computer's while the link is down.
TEST_F(ClockUtcScreenTest, SimTimeShowsTheSimulatorsTimeAndTheComputersWhileTheLinkIsDown) {
  const DigitPictures digits = DecodeDigitPictures();
  const struct {
    const char* settings;
    bool zulu;
    const char* written;
  } cases[] = {
      {"[system]\r\nSimTime = 1\r\n", false, "SimTime = 1\r\n"},
      {"[system]\r\nUtc = 1\r\nSimTime = 1\r\n", true, "Utc = 1\r\nSimTime = 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    auto peer = testing::ChildProcess::Start(SIMPEER_PATH, {"--script"});
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->ReadLine(30s * TimeScale()), "ready");
    auto clock = StartClock(c.settings);
    ASSERT_NE(clock, nullptr);

    // Seven hours from UTC, two ahead of the simulator's zulu time: neither is the computer's.
    const auto now = floor<minutes>(system_clock::now());
    const hh_mm_ss<minutes> utc{now - floor<days>(now)};
    const int local_hour = (int(utc.hours().count()) + 7) % 24;
    const int minute = int(utc.minutes().count());
    char command[64], local[8], zulu[8];
    std::snprintf(command, sizeof command, "simtime 2024-02-29 %02d:%02d:00 -120", local_hour,
                  minute);
    std::snprintf(local, sizeof local, "%02d%02d", local_hour, minute);
    std::snprintf(zulu, sizeof zulu, "%02d%02d", (local_hour + 22) % 24, minute);
    ASSERT_EQ(peer->Ask(command), "ok");
    const std::string simulator = c.zulu ? zulu : local;
    EXPECT_EQ(UpperRowOnceItShows(digits, [&] { return simulator; }), simulator);

    if (c.zulu) {  // the computer's UTC, whatever the zone the test runs in
      ASSERT_EQ(peer->Ask("answer 0"), "ok");
      const auto computer = [] { return HoursAndMinutes(system_clock::now(), 0min); };
      EXPECT_EQ(UpperRowOnceItShows(digits, computer), computer());
      ASSERT_EQ(peer->Ask("answer 1"), "ok");
      EXPECT_EQ(UpperRowOnceItShows(digits, [&] { return simulator; }), simulator);
    }
    EXPECT_EQ(CloseClock(*clock), testing::kFourKeysAsDefaults + std::string(c.written));
  }
}

}  // namespace
}  // namespace vestrano
