// Windows: the readouts' local time is the one the Windows clock shows, whatever TZ the
// clock's environment carries (the C runtime would follow TZ and drift from the taskbar), and
// UTC is UTC. In a zone without an offset, as Wine gives by default, UTC and local time are the
// same and a mix-up of the two would pass: ctest runs this program with TZ=XYZ-5:30
// (tests/display/CMakeLists.txt), and scripts/test-windows-i686 runs these cases of its batch
// once more with it, from which Wine takes a zone 5:30 east of UTC.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "display/readouts.h"

namespace vestrano {
namespace {

// Sets TZ for the C runtime, and clears it again at the end of the scope.
class TzVariable {
 public:
  explicit TzVariable(const char* assignment) {
    _putenv(assignment);
    _tzset();
  }
  ~TzVariable() {
    _putenv("TZ=");
    _tzset();
  }
  TzVariable(const TzVariable&) = delete;
  TzVariable& operator=(const TzVariable&) = delete;
};

TEST(SystemLocalTime, FollowsTheSystemClockNotTheTzVariable) {
  // Twelve hours either side of UTC: at least one of them is not the system's zone.
  for (const char* tz : {"TZ=VTA-12", "TZ=VTB+12"}) {
    SCOPED_TRACE(tz);
    const TzVariable variable(tz);
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
      SYSTEMTIME before{}, after{};
      GetLocalTime(&before);
      const LocalDateTime now = SystemLocalTime().Now();
      GetLocalTime(&after);
      if (before.wMinute != after.wMinute) continue;  // a minute turned between the readings
      compared = true;
      EXPECT_EQ(now.year, before.wYear);
      EXPECT_EQ(now.month, before.wMonth);
      EXPECT_EQ(now.day, before.wDay);
      EXPECT_EQ(now.hour, before.wHour);
      EXPECT_EQ(now.minute, before.wMinute);
    }
    EXPECT_TRUE(compared);
  }
}

// The zone the program was started in, read before any test changes TZ for the C runtime.
constexpr const char* kOffsetZone = "XYZ-5:30";
constexpr LONG kOffsetZoneBias = -330;  // minutes: UTC = local time + bias
const bool started_in_offset_zone = [] {
  const char* zone = getenv("TZ");
  return zone != nullptr && std::strcmp(zone, kOffsetZone) == 0;
}();

// UTC as Windows keeps it, and the clock the readouts take with UtcTime on and off.
TEST(SystemUtcTime, FollowsTheSystemClockInUtc) {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  if (started_in_offset_zone)
    ASSERT_EQ(zone.Bias, kOffsetZoneBias) << "the system did not take the zone " << kOffsetZone;
  else
    std::printf("in a zone %ld minutes from UTC: UTC and local time %s\n", -zone.Bias,
                zone.Bias == 0 ? "cannot be told apart" : "differ");
  const auto fields = [](const SYSTEMTIME& t) {
    return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute};
  };
  for (const std::uint8_t utc_time : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "UtcTime " << int{utc_time});
    GaugeState state;
    state.UtcTime.Set(utc_time);
    const LocalTimeSource& chosen = ReadoutClock(state);
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
      SYSTEMTIME before{}, after{}, local{};
      GetSystemTime(&before);
      GetLocalTime(&local);
      const LocalDateTime utc = SystemUtcTime().Now();
      const LocalDateTime shown = chosen.Now();
      GetSystemTime(&after);
      if (before.wMinute != after.wMinute) continue;  // a minute turned between the readings
      compared = true;
      const LocalDateTime expected = fields(before);
      EXPECT_EQ(FormatDateMask("%yyyy-%mm-%dd %hh:%ii", utc),
                FormatDateMask("%yyyy-%mm-%dd %hh:%ii", expected));
      EXPECT_EQ(FormatDateMask("%yyyy-%mm-%dd %hh:%ii", shown),
                FormatDateMask("%yyyy-%mm-%dd %hh:%ii", utc_time == 1 ? expected : fields(local)));
    }
    EXPECT_TRUE(compared);
  }
}

}  // namespace
}  // namespace vestrano
