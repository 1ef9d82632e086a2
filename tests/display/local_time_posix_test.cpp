// POSIX: the readouts' local time is the instant converted by the time zone and its
// daylight-saving rules, every field of it. The zones are set through TZ as POSIX rules, one
// east and one west of Greenwich, and the instants chosen on both sides of each switch and of a
// new year; the expected fields are worked out by hand from the rules.
#include "display/local_time_posix.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

namespace vestrano {
namespace {

using namespace std::chrono;

// Sets TZ for the scope and puts back what was there before.
class TzVariable {
 public:
  explicit TzVariable(const char* rule) {
    if (const char* before = getenv("TZ")) before_ = before;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~TzVariable() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TzVariable(const TzVariable&) = delete;
  TzVariable& operator=(const TzVariable&) = delete;

 private:
  std::optional<std::string> before_;
};

// Central Europe: UTC+1, summer time UTC+2 from the last Sunday of March 02:00 to the last
// Sunday of October 03:00. In 2026 those are 29 March and 25 October, both at 01:00 UTC.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// US East: UTC-5, summer time UTC-4 from the second Sunday of March to the first Sunday of
// November, at 02:00 local. In 2026: 8 March 07:00 UTC and 1 November 06:00 UTC.
constexpr const char* UsEast = "EST5EDT,M3.2.0,M11.1.0";

std::int64_t UnixSeconds(year_month_day day, hours hour, minutes minute) {
  return duration_cast<seconds>((sys_days{day} + hour + minute).time_since_epoch()).count();
}

TEST(LocalDateTimeAt, EveryFieldFollowsTheZoneAndItsSummerTime) {
  const struct {
    const char* name;
    const char* zone;
    year_month_day utc_day;
    hours utc_hour;
    minutes utc_minute;
    LocalDateTime local;
  } cases[] = {
      {"January, winter time",
       CentralEurope,
       2026y / January / 15,
       12h,
       34min,
       {2026, 1, 15, 13, 34}},
      {"new year reached an hour before Greenwich",
       CentralEurope,
       2025y / December / 31,
       23h,
       30min,
       {2026, 1, 1, 0, 30}},
      {"last minute of winter time",
       CentralEurope,
       2026y / March / 29,
       0h,
       59min,
       {2026, 3, 29, 1, 59}},
      {"first minute of summer time",
       CentralEurope,
       2026y / March / 29,
       1h,
       0min,
       {2026, 3, 29, 3, 0}},
      {"last minute of summer time",
       CentralEurope,
       2026y / October / 25,
       0h,
       59min,
       {2026, 10, 25, 2, 59}},
      {"first minute of winter time again",
       CentralEurope,
       2026y / October / 25,
       1h,
       0min,
       {2026, 10, 25, 2, 0}},
      {"old year still, west of Greenwich",
       UsEast,
       2026y / January / 1,
       3h,
       0min,
       {2025, 12, 31, 22, 0}},
      {"January, west of Greenwich",
       UsEast,
       2026y / January / 15,
       12h,
       34min,
       {2026, 1, 15, 7, 34}},
      {"last minute of standard time", UsEast, 2026y / March / 8, 6h, 59min, {2026, 3, 8, 1, 59}},
      {"first minute of daylight time", UsEast, 2026y / March / 8, 7h, 0min, {2026, 3, 8, 3, 0}},
      {"last minute of daylight time",
       UsEast,
       2026y / November / 1,
       5h,
       59min,
       {2026, 11, 1, 1, 59}},
      {"the hour again in standard time",
       UsEast,
       2026y / November / 1,
       6h,
       0min,
       {2026, 11, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " (" << c.zone << ")");
    const TzVariable zone(c.zone);
    const LocalDateTime got = LocalDateTimeAt(UnixSeconds(c.utc_day, c.utc_hour, c.utc_minute));
    EXPECT_EQ(got.year, c.local.year);
    EXPECT_EQ(got.month, c.local.month);
    EXPECT_EQ(got.day, c.local.day);
    EXPECT_EQ(got.hour, c.local.hour);
    EXPECT_EQ(got.minute, c.local.minute);
  }
}

TEST(SystemLocalTime, IsTheLocalTimeOfTheCurrentInstant) {
  // Half a day east of Greenwich, so that the local and the universal time differ in the hour
  // and mostly in the day.
  const TzVariable zone("XYZ-12");
  for (int attempt = 0; attempt < 5; ++attempt) {
    const LocalDateTime before = LocalDateTimeAt(time(nullptr));
    const LocalDateTime now = SystemLocalTime().Now();
    const LocalDateTime after = LocalDateTimeAt(time(nullptr));
    if (before.minute != after.minute) continue;  // a minute turned between the readings
    EXPECT_EQ(now.year, before.year);
    EXPECT_EQ(now.month, before.month);
    EXPECT_EQ(now.day, before.day);
    EXPECT_EQ(now.hour, before.hour);
    EXPECT_EQ(now.minute, before.minute);
    return;
  }
  FAIL() << "the minute turned at every attempt";
}

}  // namespace
}  // namespace vestrano
